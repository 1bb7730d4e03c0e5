// Georeferencing and gridding: position texts, UTM zones, a ping's ground frame against WGS 84
// geodesics, and depth grids written through GDAL and read back with it.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <string>
#include <vector>

#include "georef/depth_grid.h"
#include "georef/position.h"
#include "georef/projection.h"
#include "support/work_dir.h"

namespace {

using namespace orvolt::georef;

// A position text holds whole degrees, then minutes with five decimals, then the hemisphere: "
// 12.34.56780 N" is 12 + 34.5678 / 60, about 12.57613 degrees. South and west come back negative,
// and a text that does not fit gives an empty optional, not a number.
TEST(PositionText, ReadsTheFixTextsAndRefusesOthers) {
  struct Case {
    const char* text;
    bool valid;
    double degrees;
  };
  const Case cases[] = {
      {" 12.34.56780 N", true, 12.0 + 34.5678 / 60.0},
      {"045.06.70890 W", true, -(45.0 + 6.7089 / 60.0)},
      {" 00.00.00000 S", true, 0.0},
      {"179.59.99999 E", true, 179.0 + 59.99999 / 60.0},
      {" 12.60.00000 N", false, 0.0},  // minutes beyond 59
      {" 12.34.56780 X", false, 0.0},
      {"", false, 0.0},
      {"n/a", false, 0.0},
  };
  for (const Case& c : cases) {
    const auto v = PositionTextDegrees(c.text);
    ASSERT_EQ(v.has_value(), c.valid) << c.text;
    if (c.valid) {
      EXPECT_NEAR(*v, c.degrees, 1e-12) << c.text;
    }
  }
}

TEST(PositionText, WrittenTextsReadBackToTheHundredThousandthOfAMinute) {
  for (const double lat : {50.5, -33.925, 0.0, 89.9999999, -0.00001}) {
    const PositionText text = LatitudeText(lat);
    EXPECT_EQ(text[3], '.');
    EXPECT_EQ(text[12], ' ');
    EXPECT_NEAR(*PositionTextDegrees(std::string(text.data(), text.size())), lat, 0.6e-5 / 60.0) << lat;
  }
  // 179.999999999 has 59.99999994 minutes, which round up to 180 degrees and 0 minutes. The reader
  // must accept that text, since 179.59.99999 would miss the tolerance.
  for (const double lon : {1.3, -122.4194, 179.999999999, -0.5}) {
    const PositionText text = LongitudeText(lon);
    EXPECT_NEAR(*PositionTextDegrees(std::string(text.data(), text.size())), lon, 0.6e-5 / 60.0) << lon;
  }
  // 59.9999996' rounds up into the next degree instead of writing 60 minutes.
  const PositionText carried = LatitudeText(10.0 + 59.9999996 / 60.0);
  EXPECT_EQ(std::string(carried.data(), carried.size()), " 11.00.00000 N");
}

TEST(Projection, DefaultZoneAndCrsChecks) {
  // Zones are 6 degrees wide, counted from 180 W: (1.3 + 180) / 6 = 30.2 gives zone 31, coded
  // 32600 + zone in the north and 32700 + zone in the south. Longitude 180 would come out as zone
  // 61 and is held to 60.
  EXPECT_EQ(UtmZoneEpsg({50.5, 1.3}), 32631);
  EXPECT_EQ(UtmZoneEpsg({-33.9, 18.4}), 32734);
  EXPECT_EQ(UtmZoneEpsg({10.0, -180.0}), 32601);
  EXPECT_EQ(UtmZoneEpsg({10.0, 180.0}), 32660);
  EXPECT_EQ(ParseEpsg("EPSG:32631"), 32631);
  EXPECT_EQ(ParseEpsg("epsg:3857"), 3857);
  EXPECT_EQ(ParseEpsg("EPSG:"), 0);
  EXPECT_EQ(ParseEpsg("32631"), 0);
  EXPECT_EQ(ParseEpsg("EPSG:12a"), 0);

  std::string error;
  EXPECT_EQ(Projection::Create(4326, error), nullptr) << "geographic: metres make no cells";
  EXPECT_NE(error.find("not a projected CRS"), std::string::npos) << error;
  EXPECT_EQ(Projection::Create(999999, error), nullptr);
  const auto utm = Projection::Create(32631, error);
  ASSERT_NE(utm, nullptr) << error;
  EXPECT_EQ(utm->Describe(), "EPSG:32631 (WGS 84 / UTM zone 31N)");
  // The zone's central meridian on the equator: false easting 500 km, northing 0.
  const ProjectedPoint centre = utm->Forward({0.0, 3.0});
  EXPECT_NEAR(centre.easting, 500000.0, 1e-6);
  EXPECT_NEAR(centre.northing, 0.0, 1e-6);
}

// A positive across lies to the right of the heading, so the expected azimuth is heading + 90, or
// + 270 for a negative one: 315 + 90 = 405 wraps to 45. The pose's 2.5 is added to the depth
// passed in, 2.5 + 17.25 = 19.75.
TEST(PingFrame, PointsLieAcrossTheBowOnTheGeodesicAtTheirDistance) {
  std::string error;
  const auto utm = Projection::Create(32631, error);
  ASSERT_NE(utm, nullptr) << error;
  for (const double heading : {0.0, 45.0, 200.0, 315.0}) {
    const PingPose pose{{50.5, 1.3}, heading, 2.5};
    const PingFrame frame(*utm, pose);
    for (const double across : {-60.0, -7.5, 0.0, 30.0, 60.0}) {
      const GroundPoint g = frame.At(across, 17.25);
      EXPECT_DOUBLE_EQ(g.depth_below_surface_m, 19.75);
      const GeodesicLine line = Inverse(pose.position, g.position);
      EXPECT_NEAR(line.distance_m, std::fabs(across), 1e-3) << heading << " " << across;
      if (across != 0.0) {
        const double expected = std::fmod(heading + (across > 0 ? 90.0 : 270.0), 360.0);
        // remainder folds the difference into -180 to 180, so an azimuth given as -90 agrees with
        // an expected 270.
        EXPECT_NEAR(std::remainder(line.azimuth_deg - expected, 360.0), 0.0, 1e-3)
            << heading << " " << across;
      }
      const ProjectedPoint exact = utm->Forward(g.position);
      EXPECT_NEAR(g.projected.easting, exact.easting, 1e-3);
      EXPECT_NEAR(g.projected.northing, exact.northing, 1e-3);
    }
  }
}

// The five bands of a GeoTIFF cell, read through GDAL.
std::vector<double> CellValues(GDALDatasetH ds, int x, int y) {
  std::vector<double> v;
  for (int b = 1; b <= GDALGetRasterCount(ds); ++b) {
    double value = 0.0;
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b), GF_Read, x, y, 1, 1, &value, 1, 1, GDT_Float64, 0, 0),
              CE_None);
    v.push_back(value);
  }
  return v;
}

TEST(DepthGrid, GeoTiffHoldsTheCellStatisticsWithCrsGeotransformAndNodata) {
  DepthGrid grid(2.0);
  // Cell (-1, 0) on either side of zero: easting -0.5 is in the cell [-2, 0).
  for (const double d : {10.0, 12.0, 14.0}) grid.Add(-0.5, 1.0, d);
  // Cells come from rounding down: 3.9 / 2 = 1.95 gives column 1 and -0.1 / 2 = -0.05 gives row
  // -1. The extent then runs over columns -1 to 1 and rows -1 to 0, three by two.
  grid.Add(3.9, -0.1, 20.0);  // cell (1, -1)
  EXPECT_EQ(grid.PointCount(), 4u);
  EXPECT_EQ(grid.CellsUsed(), 2u);
  const CellExtent e = grid.Extent();
  EXPECT_EQ(e.col0, -1);
  EXPECT_EQ(e.row0, -1);
  EXPECT_EQ(e.cols, 3);
  EXPECT_EQ(e.rows, 2);

  orvolt::test::WorkDir dir;
  const std::string path = dir.File("grid.tif").string();
  std::string error;
  ASSERT_TRUE(WriteDepthGeoTiff(grid, 32631, path, error)) << error;
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(GDALGetRasterXSize(ds), 3);
  EXPECT_EQ(GDALGetRasterYSize(ds), 2);
  double t[6] = {};
  ASSERT_EQ(GDALGetGeoTransform(ds, t), CE_None);
  // The origin is the north-west corner: west edge -1 * 2 = -2, north edge (-1 + 2) * 2 = 2. The
  // row step is negative because file rows run south while grid rows run north.
  EXPECT_DOUBLE_EQ(t[0], -2.0);
  EXPECT_DOUBLE_EQ(t[3], 2.0);
  EXPECT_DOUBLE_EQ(t[1], 2.0);
  EXPECT_DOUBLE_EQ(t[5], -2.0);
  // The dataset owns the reference it hands out; the clone may be altered by the identify call and
  // is the test's to destroy.
  OGRSpatialReferenceH srs = OSRClone(GDALGetSpatialRef(ds));
  OSRAutoIdentifyEPSG(srs);
  EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "32631");
  OSRDestroySpatialReference(srs);
  const char* compression = GDALGetMetadataItem(ds, "COMPRESSION", "IMAGE_STRUCTURE");
  EXPECT_STREQ(compression, "DEFLATE");
  int block_x = 0, block_y = 0;
  GDALGetBlockSize(GDALGetRasterBand(ds, 1), &block_x, &block_y);
  EXPECT_EQ(block_x, 256) << "tiled";
  // Bands are mean, minimum, maximum, standard deviation and count. Deviations -2, 0 and 2 from 12
  // give sqrt(8 / 3), divided by the count and not by count - 1; the cast to float matches the
  // precision of the stored value.
  EXPECT_EQ(CellValues(ds, 0, 0),
            (std::vector<double>{12.0, 10.0, 14.0, double(float(std::sqrt(8.0 / 3.0))), 3.0}));
  EXPECT_EQ(CellValues(ds, 2, 1), (std::vector<double>{20.0, 20.0, 20.0, 0.0, 1.0}));
  // Pixel (1, 0) is cell (0, 0), which got no point: its count is nodata too, not 0.
  EXPECT_EQ(CellValues(ds, 1, 0), std::vector<double>(5, -9999.0));
  int has_nodata = 0;
  EXPECT_EQ(GDALGetRasterNoDataValue(GDALGetRasterBand(ds, 5), &has_nodata), -9999.0);
  EXPECT_TRUE(has_nodata);
  GDALClose(ds);
}

TEST(DepthGrid, CellsFarApartLeaveNodataBetweenThem) {
  DepthGrid grid(1.0);
  grid.Add(0.5, 0.5, 10.0);
  grid.Add(0.5, 1000.5, 30.0);  // 15 empty strips of 64 rows lie between
  orvolt::test::WorkDir dir;
  const std::string path = dir.File("far.tif").string(), partial = dir.File("far.grid.tif").string();
  std::string error;
  ASSERT_TRUE(WriteDepthGeoTiff(grid, 32631, path, error)) << error;
  ASSERT_TRUE(WritePartialGrid(grid, 32631, partial, error)) << error;
  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(GDALGetRasterYSize(ds), 1001);
  EXPECT_EQ(CellValues(ds, 0, 0)[0], 30.0);
  EXPECT_EQ(CellValues(ds, 0, 500), std::vector<double>(5, -9999.0));
  EXPECT_EQ(CellValues(ds, 0, 1000)[0], 10.0);
  GDALClose(ds);
  DepthGrid read(1.0);
  ASSERT_TRUE(ReadPartialGrid(partial, 32631, read, error)) << error;
  EXPECT_EQ(read.PointCount(), 2u);
  EXPECT_EQ(read.CellsUsed(), 2u);
}

TEST(DepthGrid, PartialGridsMergeToTheGridOfAllPoints) {
  DepthGrid all(0.5), first(0.5), second(0.5);
  // The split at 250 leaves cells shared by both parts: points 100 and 285 have the same easting,
  // 1008.06, and northings 1997.84 and 1997.57, both in the half-metre cell that starts at 1997.5.
  for (int i = 0; i < 400; ++i) {
    const double e = 1000.0 + (i % 37) * 0.31, n = 2000.0 - (i % 23) * 0.27, d = 15.0 + (i % 11) * 0.1;
    all.Add(e, n, d);
    (i < 250 ? first : second).Add(e, n, d);
  }
  orvolt::test::WorkDir dir;
  std::string error;
  ASSERT_TRUE(WritePartialGrid(first, 32631, dir.File("a.grid.tif").string(), error)) << error;
  ASSERT_TRUE(WritePartialGrid(second, 32631, dir.File("b.grid.tif").string(), error)) << error;
  // Both files go into one grid, so reading has to add to a cell that already holds points, not
  // replace it.
  DepthGrid merged(0.5);
  ASSERT_TRUE(ReadPartialGrid(dir.File("a.grid.tif").string(), 32631, merged, error)) << error;
  ASSERT_TRUE(ReadPartialGrid(dir.File("b.grid.tif").string(), 32631, merged, error)) << error;
  EXPECT_EQ(merged.PointCount(), all.PointCount());
  const CellExtent e = all.Extent();
  for (int64_t r = e.row0; r < e.row0 + e.rows; ++r)
    for (int64_t c = e.col0; c < e.col0 + e.cols; ++c) {
      const CellStats* a = all.Find(c, r);
      const CellStats* m = merged.Find(c, r);
      ASSERT_EQ(a == nullptr, m == nullptr);
      if (a == nullptr) continue;
      EXPECT_EQ(a->count, m->count);
      EXPECT_EQ(a->min, m->min);
      EXPECT_EQ(a->max, m->max);
      // Sums added in another order can differ in the last bits, so the mean gets a tolerance
      // where count, minimum and maximum must be equal.
      EXPECT_NEAR(a->Mean(), m->Mean(), 1e-12);
    }

  DepthGrid other_cell(1.0), other_crs(0.5);
  EXPECT_FALSE(ReadPartialGrid(dir.File("a.grid.tif").string(), 32631, other_cell, error));
  EXPECT_NE(error.find("cell size"), std::string::npos) << error;
  EXPECT_FALSE(ReadPartialGrid(dir.File("a.grid.tif").string(), 32632, other_crs, error));
  EXPECT_NE(error.find("another CRS"), std::string::npos) << error;
}

}  // namespace
