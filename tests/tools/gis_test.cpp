// Georeferenced outputs end to end: simulated survey lines with known ground truth through
// q91tool gen, export and grid, read back through GDAL and OGR and checked against positions
// worked out here from the simulation's own course, speed and seabed with WGS 84 geodesics.
#include <gdal.h>
#include <geodesic.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <proj.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/work_dir.h"

namespace {

// The start of the simulated lines, from which the expected positions are worked out. The same
// numbers stand as text in kLine and in the target test's --origin, so a change here has to be
// made there too, or the truth and the recording part ways.
constexpr double kLat0 = 50.5, kLon0 = 1.3;                // in UTM zone 31N
// 5 knots at 1852 m to the nautical mile is about 2.572 m/s. It must agree with --speed 5 in
// kLine.
constexpr double kMetresPerSecondAt5Kn = 5.0 * 1852.0 / 3600.0;
// One range sample is 0.06 m, used below as the tolerance on each ping's median depth.
constexpr double kSample = 30.0 / 500.0;                   // range index 5: 30 m over 500 samples
// The trailing space matters: tests append their own options directly to this text. Course and
// ping count are left to each test.
constexpr const char* kLine = "--seabed 20 --start-lat 50.5 --start-lon 1.3 --speed 5 --noise 0.5 ";

orvolt::test::CommandRun Tool(const orvolt::test::WorkDir& dir, const std::string& args) {
  return orvolt::test::RunCommand(dir, Q91TOOL_PATH, args);
}

struct Geo {
  double lat, lon;
};

// Solves the direct geodesic problem on the WGS 84 ellipsoid, given by its equatorial radius and
// flattening. The azimuth is in degrees clockwise from north. A negative distance runs the
// opposite way, which the across-track offsets of port beams rely on. The arrival azimuth is not
// wanted, hence the last null.
Geo Direct(Geo from, double azimuth_deg, double metres) {
  geod_geodesic g;
  geod_init(&g, 6378137.0, 1 / 298.257223563);
  Geo to{};
  geod_direct(&g, from.lat, from.lon, azimuth_deg, metres, &to.lat, &to.lon, nullptr);
  return to;
}

// WGS 84 to UTM 31N, straight from PROJ.
class Utm31 {
 public:
  // EPSG:4326 formally takes latitude first. Normalizing fixes the order to longitude, latitude in
  // and easting, northing out, whatever the CRS definitions say. It returns a new object, so the
  // first one is destroyed here and the normalized one in the destructor.
  Utm31() {
    PJ* p = proj_create_crs_to_crs(nullptr, "EPSG:4326", "EPSG:32631", nullptr);
    pj_ = proj_normalize_for_visualization(nullptr, p);
    proj_destroy(p);
  }
  ~Utm31() { proj_destroy(pj_); }
  void Forward(Geo g, double& e, double& n) const {
    // Longitude goes in first because of the normalized axis order; swapping the two would give
    // positions far from the line.
    const PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(g.lon, g.lat, 0, 0));
    e = c.xy.x;
    n = c.xy.y;
  }

 private:
  PJ* pj_ = nullptr;
};

// One exported point as read back: e and n in the layer's CRS, z upwards, so a depth is -z. The
// ping number counts from 1, the angle is in degrees and the range in metres.
struct Point {
  double e, n, z;
  long ping;
  double angle, range;
};

// What a test needs after the datasets are closed. Each track feature is one leg between
// consecutive pings, so n positioned pings give n - 1 legs. An EPSG text is empty when the layer
// has no CRS or no code is found for it.
struct Layers {
  std::vector<Point> points;
  long legs = 0;
  std::string points_epsg, track_epsg;
};

std::string LayerEpsg(OGRLayerH layer) {
  OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
  if (srs == nullptr) return "";
  // The layer owns its spatial reference, and identifying the EPSG code writes into the object, so
  // that is done on a clone.
  OGRSpatialReferenceH copy = OSRClone(srs);
  OSRAutoIdentifyEPSG(copy);
  const char* code = OSRGetAuthorityCode(copy, nullptr);
  // The code text belongs to the clone and has to be copied out before the clone is destroyed.
  std::string out = code != nullptr ? code : "";
  OSRDestroySpatialReference(copy);
  return out;
}

// The points and track of a GeoPackage, or of a GeoJSON pair, through OGR.
Layers ReadLayers(const std::string& points_path, const std::string& track_path) {
  GDALAllRegister();
  Layers out;
  GDALDatasetH points_ds = GDALOpenEx(points_path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  EXPECT_NE(points_ds, nullptr) << points_path;
  if (points_ds == nullptr) return out;
  // A GeoPackage holds both layers, so equal paths share one open dataset. The equal handles later
  // decide how layers are looked up and what is closed.
  GDALDatasetH track_ds = track_path == points_path
                              ? points_ds
                              : GDALOpenEx(track_path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  EXPECT_NE(track_ds, nullptr) << track_path;
  // A GeoJSON file holds one layer, named after the file.
  auto layer = [&](GDALDatasetH ds, const char* name) {
    if (ds == nullptr) return OGRLayerH(nullptr);
    return track_ds == points_ds ? GDALDatasetGetLayerByName(ds, name) : GDALDatasetGetLayer(ds, 0);
  };
  OGRLayerH points = layer(points_ds, "points");
  OGRLayerH track = layer(track_ds, "track");
  EXPECT_NE(points, nullptr);
  EXPECT_NE(track, nullptr);
  if (points != nullptr) {
    out.points_epsg = LayerEpsg(points);
    EXPECT_EQ(OGR_GT_Flatten(OGR_L_GetGeomType(points)), wkbPoint);
    OGR_L_ResetReading(points);
    // The destroy sits in the loop's step, so each feature is released after its fields are read.
    // The geometry belongs to the feature and must not be used beyond that.
    for (OGRFeatureH f; (f = OGR_L_GetNextFeature(points)) != nullptr; OGR_F_Destroy(f)) {
      OGRGeometryH g = OGR_F_GetGeometryRef(f);
      out.points.push_back({OGR_G_GetX(g, 0), OGR_G_GetY(g, 0), OGR_G_GetZ(g, 0),
                            long(OGR_F_GetFieldAsInteger64(f, OGR_F_GetFieldIndex(f, "ping"))),
                            OGR_F_GetFieldAsDouble(f, OGR_F_GetFieldIndex(f, "angle")),
                            OGR_F_GetFieldAsDouble(f, OGR_F_GetFieldIndex(f, "range"))});
    }
  }
  if (track != nullptr) {
    out.track_epsg = LayerEpsg(track);
    // TRUE forces an exact count even where the driver has to scan the whole layer for it.
    out.legs = long(OGR_L_GetFeatureCount(track, TRUE));
  }
  // With a shared dataset this close is skipped, since the same handle would otherwise be closed
  // twice. Layer handles die with their dataset, so everything is copied into the result before
  // this point.
  if (track_ds != nullptr && track_ds != points_ds) GDALClose(track_ds);
  GDALClose(points_ds);
  return out;
}

long CsvRows(const std::string& path) {
  std::ifstream in(path);
  // Starting at -1 cancels the header line: a header and three rows give 3. An unreadable or empty
  // file gives -1, which matches no point count.
  long rows = -1;  // the header
  for (std::string line; std::getline(in, line);) ++rows;
  return rows;
}

// Takes the values by copy because nth_element reorders them. An even count yields the upper of
// the two middle values: {1, 2, 3, 4} gives index 2, so 3. The list must not be empty; the
// caller's lists are each created by adding a value.
double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A straight line at 5 kn on course 45 degrees over a flat seabed 20 m below the surface, the
// head 1.5 m down. The truth for each point: the ship where the simulation put it at the ping's
// time, and from there to starboard of the bow the ground position of the point's measured
// range and angle, and the spot where its beam meets the seabed.
TEST(Georeference, StraightLinePointsLieOnTheirAnalyticGroundPositions) {
  struct Case {
    const char* name;
    const char* options;
    // Must match the case's --crab option, as the expected positions are built from this number
    // and the recording from the option.
    double bow_from_course;  // heading - course
  };
  const Case cases[] = {
      {"heading from the course", "", 0.0},
      {"crabbing, bow 90 degrees off the course", "--crab 90", 90.0},
      {"crabbing the other way, head mounted up", "--crab -90 --xdcr 1", -90.0},
  };
  const Utm31 utm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvolt::test::WorkDir dir;
    ASSERT_EQ(Tool(dir, std::string("gen -o line.Q91 --pings 60 ") + kLine +
                            "--course 45 --sonar-depth 1.5 " + c.options)
                  .status,
              0);
    const auto gpkg = Tool(dir, "export line.Q91 --format gpkg");
    ASSERT_EQ(gpkg.status, 0) << gpkg.err;
    EXPECT_NE(gpkg.out.find("EPSG:32631 (WGS 84 / UTM zone 31N)"), std::string::npos) << gpkg.out;
    const Layers layers = ReadLayers(dir.File("line.gpkg").string(), dir.File("line.gpkg").string());
    // More than 9000 points are required first, so that the checks in the loop below cannot pass
    // on an empty or thin export.
    ASSERT_GT(layers.points.size(), 60u * 150u);
    EXPECT_EQ(layers.points_epsg, "32631");
    EXPECT_EQ(layers.track_epsg, "32631");
    EXPECT_EQ(layers.legs, 59) << "one leg between each two consecutive pings";
    ASSERT_EQ(Tool(dir, "export line.Q91 --format csv").status, 0);
    EXPECT_EQ(long(layers.points.size()), CsvRows(dir.File("line.csv").string()))
        << "the GeoPackage holds every exported point";

    // The swath lies square to the bow, not to the course. With the bow at 45 degrees starboard is
    // 135; with crab 90 it is 225 and with crab -90 it is 45, so in both crabbed cases the swath
    // runs along the track.
    const double bow = 45.0 + c.bow_from_course;
    double worst = 0.0, worst_measured = 0.0;
    // Counts points more than 0.5 m from their seabed spot. The limit further down is an integer
    // division, so 9500 points would allow 9 such points.
    long far = 0;
    std::map<long, std::vector<double>> depths;
    for (const Point& p : layers.points) {
      // Ping 1 is at the start and later ones follow at 0.1 s, the period expected when gen is
      // given no --ping-period. Ping 60 is therefore 5.9 s, or about 15.2 m, along the course.
      const Geo ship = Direct({kLat0, kLon0}, 45.0, kMetresPerSecondAt5Kn * 0.1 * double(p.ping - 1));
      // The head is 18.5 m above the seabed, so a beam at 45 degrees lands 18.5 m to starboard and
      // one at -45 degrees the same distance to port. This uses the angle only, so the error in
      // the detected range shows up in the comparison.
      const double across = (20.0 - 1.5) * std::tan(p.angle * M_PI / 180.0);
      double e = 0, n = 0;
      utm.Forward(Direct(ship, bow + 90.0, across), e, n);
      const double off = std::hypot(p.e - e, p.n - n);
      far += off > 0.5 ? 1 : 0;
      worst = std::max(worst, off);
      double me = 0, mn = 0;
      // The same position from the measured range instead of the flat seabed. Detection scatter
      // moves both this and the exported point, so it cancels out and the limit can be much
      // tighter.
      utm.Forward(Direct(ship, bow + 90.0, p.range * std::sin(p.angle * M_PI / 180.0)), me, mn);
      worst_measured = std::max(worst_measured, std::hypot(p.e - me, p.n - mn));
      // The range's vertical part is counted from the head, so its 1.5 m of immersion is added to
      // get the depth below the surface.
      EXPECT_NEAR(-p.z, p.range * std::cos(p.angle * M_PI / 180.0) + 1.5, 2e-3) << "depth below the surface";
      depths[p.ping].push_back(-p.z);
    }
    // Where its own range and angle put it: only the position texts' 2 cm and the course's
    // tenth of a degree lie between.
    EXPECT_LT(worst_measured, 0.05) << "metres from the ground position of the measured range";
    // Where its beam meets the seabed: the detection's scatter along the beam comes in, at
    // most 0.6 m in a handful of beams near 45 degrees.
    EXPECT_LE(far, long(layers.points.size()) / 1000) << "points beyond 0.5 m of their beam's seabed spot";
    EXPECT_LT(worst, 0.75);
    // The median of a ping ignores the scatter of single beams, so it can be held to one range
    // sample.
    for (const auto& [ping, d] : depths) EXPECT_NEAR(Median(d), 20.0, kSample) << "ping " << ping;
  }
}

// Reads band b's statistics of the grid and the points it counts.
struct BandStats {
  double min = 0, max = 0, mean = 0, sd = 0;
};
BandStats Stats(GDALDatasetH ds, int band) {
  BandStats s;
  // FALSE asks for exact statistics from every cell instead of an estimate from overviews or a
  // subset. GDAL leaves out no-data cells, without which the -9999 of empty cells would swamp the
  // mean.
  EXPECT_EQ(GDALComputeRasterStatistics(GDALGetRasterBand(ds, band), FALSE, &s.min, &s.max, &s.mean, &s.sd,
                                        nullptr, nullptr),
            CE_None);
  return s;
}

// Adds up band 5, the number of points in each cell. Empty cells, whether zero or negative
// no-data, add nothing.
double CountSum(GDALDatasetH ds) {
  const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
  std::vector<float> counts(size_t(w) * size_t(h));
  EXPECT_EQ(
      GDALRasterIO(GDALGetRasterBand(ds, 5), GF_Read, 0, 0, w, h, counts.data(), w, h, GDT_Float32, 0, 0),
      CE_None);
  double sum = 0;
  for (const float c : counts) sum += c > 0.0f ? double(c) : 0.0;
  return sum;
}

TEST(Grid, GdalReadsBackTheCrsExtentAndTheSeabedDepth) {
  orvolt::test::WorkDir dir;
  ASSERT_EQ(Tool(dir, std::string("gen -o line.Q91 --pings 60 ") + kLine + "--course 45").status, 0);
  const auto run = Tool(dir, "grid line.Q91 --cell 1 -o line.tif");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("EPSG:32631"), std::string::npos) << run.out;
  ASSERT_EQ(Tool(dir, "export line.Q91 --format gpkg").status, 0);
  const Layers layers = ReadLayers(dir.File("line.gpkg").string(), dir.File("line.gpkg").string());

  GDALAllRegister();
  GDALDatasetH ds = GDALOpen(dir.File("line.tif").c_str(), GA_ReadOnly);
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(GDALGetRasterCount(ds), 5);
  // The dataset owns its spatial reference, so the identification works on a clone, as in
  // LayerEpsg.
  OGRSpatialReferenceH srs = OSRClone(GDALGetSpatialRef(ds));
  OSRAutoIdentifyEPSG(srs);
  EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "32631");
  OSRDestroySpatialReference(srs);
  double t[6] = {};
  ASSERT_EQ(GDALGetGeoTransform(ds, t), CE_None);
  // The transform's origin is the raster's top left corner. t[5] is negative for a north-up grid,
  // so adding it for each row leads down to the southern edge.
  const double right = t[0] + t[1] * GDALGetRasterXSize(ds), bottom = t[3] + t[5] * GDALGetRasterYSize(ds);
  // The bounds start inverted so that the first point replaces all four.
  double e0 = 1e12, e1 = -1e12, n0 = 1e12, n1 = -1e12;
  for (const Point& p : layers.points) {
    e0 = std::min(e0, p.e), e1 = std::max(e1, p.e), n0 = std::min(n0, p.n), n1 = std::max(n1, p.n);
  }
  // With 1 m cells the westernmost point must lie in the first column and the easternmost in the
  // last. A cell includes its west edge but not its east edge: for e0 = 400.3 the grid may start
  // anywhere above 399.3 up to 400.3.
  EXPECT_TRUE(t[0] <= e0 && e0 < t[0] + 1 && e1 < right && e1 >= right - 1)
      << "the extent is the points' cells";
  // The same for the rows: the southern edge is inclusive, the northern one exclusive.
  EXPECT_TRUE(bottom <= n0 && n0 < bottom + 1 && n1 < t[3] && n1 >= t[3] - 1);
  EXPECT_NEAR(Stats(ds, 1).mean, 20.0, 0.1) << "mean depth";
  // Bands 2 and 3 hold each cell's smallest and largest depth. As no cell's minimum exceeds its
  // own maximum, the largest minimum cannot exceed the largest maximum.
  EXPECT_LE(Stats(ds, 2).max, Stats(ds, 3).max);
  EXPECT_EQ(CountSum(ds), double(layers.points.size())) << "every point is counted in one cell";
  int has_nodata = 0;
  // The flag shows that the band really carries a no-data value, as GDAL also returns a number
  // when none is set.
  EXPECT_EQ(GDALGetRasterNoDataValue(GDALGetRasterBand(ds, 1), &has_nodata), -9999.0);
  EXPECT_TRUE(has_nodata);
  GDALClose(ds);
}

// The shoalest cell of a grid's minimum band and its depth.
struct Shoal {
  double e, n, depth;
};
Shoal ShoalestCell(const std::string& path) {
  GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
  EXPECT_NE(ds, nullptr) << path;
  if (ds == nullptr) return {};
  double t[6] = {};
  GDALGetGeoTransform(ds, t);
  const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
  std::vector<float> v(size_t(w) * size_t(h));
  EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 2), GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Float32, 0, 0),
            CE_None);
  // The cells are already copied into v, so the dataset can be closed before the search.
  GDALClose(ds);
  // Cell 0 may be empty, so the search lets any filled cell replace an empty best. For {-9999, 18,
  // 15, 15} it goes from 0 to 1 to 2 and stays there, as a tie keeps the earlier cell. A grid with
  // no filled cell returns -9999 as its depth.
  size_t best = 0;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != -9999.0f && (v[best] == -9999.0f || v[i] < v[best])) best = i;
  // Cells are stored row by row from the north. In a grid 10 cells wide, index 23 is column 3 of
  // row 2, and the added halves give the cell's centre, 3.5 cells east and 2.5 cells south of the
  // corner.
  return {t[0] + (double(best % size_t(w)) + 0.5) * t[1], t[3] + (double(best / size_t(w)) + 0.5) * t[5],
          double(v[best])};
}

// A target 8 m north of an east-west line, 5 m above a flat 20 m seabed: going east it is on
// the port side, going west on the starboard side, and with the head mounted up its elements
// run the other way. Each line's grid must put it where it is on the ground.
TEST(Grid, AGroundTargetAppearsAtItsPositionWhicheverWayTheLineRuns) {
  struct Case {
    const char* name;
    const char* options;
  };
  // The starts lie 0.0005 degrees, about 35 m, either side of the target's meridian. 300 pings at
  // 0.1 s cover about 77 m, so each line passes the target near its middle.
  const Case cases[] = {
      {"eastward", "--start-lat 50.5 --start-lon 1.2995 --course 90"},
      {"westward", "--start-lat 50.5 --start-lon 1.3005 --course 270"},
      {"westward, head up", "--start-lat 50.5 --start-lon 1.3005 --course 270 --xdcr 1"},
  };
  const Utm31 utm;
  double target_e = 0, target_n = 0;
  // The truth for the 8 m north in --ground-target, counted from --origin.
  utm.Forward(Direct({kLat0, kLon0}, 0.0, 8.0), target_e, target_n);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvolt::test::WorkDir dir;
    const std::string gen =
        std::string("gen -o line.Q91 --pings 300 --seabed 20 --speed 5 --noise 1 --origin ") +
        "50.5,1.3 --ground-target 8,0,15,400 --along-beam 6 " + c.options;
    ASSERT_EQ(Tool(dir, gen).status, 0);
    const auto run = Tool(dir, "grid line.Q91 --cell 1 --crs EPSG:32631 -o line.tif");
    ASSERT_EQ(run.status, 0) << run.err;
    const Shoal shoal = ShoalestCell(dir.File("line.tif").string());
    // A cell centre can be 0.71 m from a point in its cell, so 1.5 m leaves room for little more
    // than that. Port and starboard swapped would put the target 8 m south of the line, 16 m away.
    EXPECT_LT(std::hypot(shoal.e - target_e, shoal.n - target_n), 1.5)
        << "shoalest cell at " << shoal.e - target_e << " m east, " << shoal.n - target_n
        << " m north of the target";
    EXPECT_NEAR(shoal.depth, 15.0, 0.5);
  }
}

TEST(Export, GeoJsonWritesPointsAndTrackWithTheirCrs) {
  orvolt::test::WorkDir dir;
  ASSERT_EQ(Tool(dir, std::string("gen -o line.Q91 ") + kLine + "--course 45 --pings 6").status, 0);
  const auto run = Tool(dir, "export line.Q91 --format geojson --crs EPSG:32631 -o out.geojson");
  ASSERT_EQ(run.status, 0) << run.err;
  // The track goes to a second file whose name is derived from the -o name, so out.geojson comes
  // with out.track.geojson.
  const Layers layers = ReadLayers(dir.File("out.geojson").string(), dir.File("out.track.geojson").string());
  EXPECT_GT(layers.points.size(), 6u * 150u);
  EXPECT_EQ(layers.legs, 5);
  EXPECT_EQ(layers.points_epsg, "32631");
  EXPECT_EQ(layers.track_epsg, "32631");
}

TEST(Grid, ManifestPartialsMergeIntoTheGridOfAllFiles) {
  orvolt::test::WorkDir dir;
  ASSERT_EQ(Tool(dir, std::string("gen -o a.Q91 ") + kLine + "--course 45 --pings 20").status, 0);
  // Both lines start at the same place and run at right angles, so their swaths overlap there and
  // the merge has to combine cells filled by both files.
  ASSERT_EQ(Tool(dir, std::string("gen -o b.Q91 ") + kLine + "--course 135 --pings 20 --seed 2").status, 0);
  ASSERT_EQ(Tool(dir, "grid a.Q91 b.Q91 -j 2 --cell 0.5 --crs EPSG:32631 -o direct.tif").status, 0);
  // As two machines would: each grids its own file into the shared manifest, then one merges.
  for (const char* file : {"a.Q91", "b.Q91"}) {
    const auto run =
        Tool(dir, std::string("grid ") + file + " --cell 0.5 --crs EPSG:32631 --manifest m.jsonl");
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // Each run leaves a partial grid named after its input.
  EXPECT_TRUE(std::ifstream(dir.File("a.grid.tif")).good());
  const auto merge = Tool(dir, "grid --merge m.jsonl --cell 0.5 --crs EPSG:32631 -o merged.tif");
  ASSERT_EQ(merge.status, 0) << merge.err;
  // Both files were gridded into the manifest above; a run told to skip finished files must still
  // succeed.
  const auto again = Tool(dir, "grid a.Q91 b.Q91 --cell 0.5 --crs EPSG:32631 --manifest m.jsonl --skip-done");
  ASSERT_EQ(again.status, 0) << again.err;

  GDALDatasetH direct = GDALOpen(dir.File("direct.tif").c_str(), GA_ReadOnly);
  GDALDatasetH merged = GDALOpen(dir.File("merged.tif").c_str(), GA_ReadOnly);
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(merged, nullptr);
  const int w = GDALGetRasterXSize(direct), h = GDALGetRasterYSize(direct);
  // The cells are compared by index below, which needs equal widths and heights.
  ASSERT_EQ(GDALGetRasterXSize(merged), w);
  ASSERT_EQ(GDALGetRasterYSize(merged), h);
  for (int b = 1; b <= 5; ++b) {
    std::vector<float> x(size_t(w) * size_t(h)), y(x.size());
    ASSERT_EQ(
        GDALRasterIO(GDALGetRasterBand(direct, b), GF_Read, 0, 0, w, h, x.data(), w, h, GDT_Float32, 0, 0),
        CE_None);
    ASSERT_EQ(
        GDALRasterIO(GDALGetRasterBand(merged, b), GF_Read, 0, 0, w, h, y.data(), w, h, GDT_Float32, 0, 0),
        CE_None);
    // Asserting here stops at the first differing cell instead of reporting thousands. Cells empty
    // in both grids compare equal through their shared no-data value.
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], y[i], 1e-4) << "band " << b << " cell " << i;
  }
  GDALClose(direct);
  GDALClose(merged);
}

TEST(Grid, PingsWithoutPositionAreSkippedAndCounted) {
  orvolt::test::WorkDir dir;
  // No start position is given, so these four pings are recorded without one.
  ASSERT_EQ(Tool(dir, "gen -o none.Q91 --pings 4 --seabed 20").status, 0);
  ASSERT_EQ(Tool(dir, std::string("gen -o nav.Q91 ") + kLine + "--course 45 --pings 6").status, 0);
  {
    // The inner block closes the stream, so the joined file is fully written before the tool reads
    // it.
    std::ofstream mixed(dir.File("mixed.Q91"), std::ios::binary);
    mixed << std::ifstream(dir.File("none.Q91"), std::ios::binary).rdbuf()
          << std::ifstream(dir.File("nav.Q91"), std::ios::binary).rdbuf();
  }
  const auto grid = Tool(dir, "grid mixed.Q91 --cell 1 -o mixed.tif");
  ASSERT_EQ(grid.status, 0) << grid.err;
  EXPECT_NE(grid.err.find("4 of 10 pings without position skipped"), std::string::npos) << grid.err;
  const auto csv = Tool(dir, "export mixed.Q91 --format csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.err.find("4 pings without position"), std::string::npos) << csv.err;
  ASSERT_EQ(Tool(dir, "export mixed.Q91 --format json").status, 0);
  std::ifstream json(dir.File("mixed.jsonl"));
  std::vector<std::string> pings;
  for (std::string line; std::getline(json, line);) pings.push_back(line);
  ASSERT_EQ(pings.size(), 10u);
  for (size_t i = 0; i < pings.size(); ++i) {
    const bool positioned = i >= 4;
    // The three nulls must be present exactly when the ping has no position; both directions are
    // checked.
    EXPECT_EQ(
        pings[i].find("\"easting\":null,\"northing\":null,\"point_latitude\":null") == std::string::npos,
        positioned)
        << pings[i].substr(0, 300);
    EXPECT_EQ(pings[i].find("\"point_longitude\":1.30") != std::string::npos, positioned);
  }

  const auto nothing = Tool(dir, "grid none.Q91 --cell 1 -o none.tif");
  // Status 1 stands for input that yields no output, status 2 for a command line that is refused,
  // as in the checks below.
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("no file has a position"), std::string::npos) << nothing.err;
  EXPECT_EQ(Tool(dir, "export none.Q91 --format gpkg").status, 1);
  EXPECT_EQ(Tool(dir, "grid nav.Q91 --cell 1 --crs EPSG:4326 -o x.tif").status, 2) << "not a projected CRS";
  EXPECT_EQ(Tool(dir, "grid nav.Q91 -o x.tif").status, 2) << "no cell size";
  // A bare number is refused; the CRS needs its EPSG: prefix.
  EXPECT_EQ(Tool(dir, "export nav.Q91 --format csv --crs 32631").status, 2);
}

// A route of two legs, 200 m north and then 300 m east, at 5 kn with one ping a second: the
// recorded position follows the legs at the speed, the course turns at the corner and the ship
// stops at the last waypoint.
TEST(Gen, WaypointsAndSpeedMoveTheRecordedPosition) {
  orvolt::test::WorkDir dir;
  const Geo corner = Direct({kLat0, kLon0}, 0.0, 200.0), end = Direct(corner, 90.0, 300.0);
  char route[160];
  // Nine decimals of a degree are about 0.1 mm on the ground, so rounding the waypoints adds
  // nothing to the tolerances below.
  std::snprintf(route, sizeof route, "--waypoint %.9f,%.9f --waypoint %.9f,%.9f", corner.lat, corner.lon,
                end.lat, end.lon);
  // The 500 m take about 194 s and the corner comes after about 78 s. The 220 pings span 219 s, so
  // leg 10 is on the northward part, leg 150 on the eastward part, and the last two dozen or so
  // have the ship at rest.
  ASSERT_EQ(Tool(dir, std::string("gen -o route.Q91 --pings 220 --ping-period 1000 ") + kLine + route).status,
            0);
  ASSERT_EQ(Tool(dir, "export route.Q91 --format gpkg --crs EPSG:32631").status, 0);
  GDALAllRegister();
  GDALDatasetH ds = GDALOpenEx(dir.File("route.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(ds, nullptr);
  OGRLayerH track = GDALDatasetGetLayerByName(ds, "track");
  ASSERT_NE(track, nullptr);
  std::vector<double> courses, lengths;
  double last_e = 0, last_n = 0;
  for (OGRFeatureH f; (f = OGR_L_GetNextFeature(track)) != nullptr; OGR_F_Destroy(f)) {
    courses.push_back(OGR_F_GetFieldAsDouble(f, OGR_F_GetFieldIndex(f, "course")));
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    lengths.push_back(OGR_G_Length(g));
    // Vertex 1 is the leg's far end, so after the loop these hold the position of the last ping.
    last_e = OGR_G_GetX(g, 1);
    last_n = OGR_G_GetY(g, 1);
  }
  GDALClose(ds);
  // Asserted before the fixed indexes below are used, which need at least 151 legs.
  ASSERT_EQ(courses.size(), 219u);
  const Utm31 utm;
  double end_e = 0, end_n = 0;
  utm.Forward(end, end_e, end_n);
  EXPECT_LT(std::hypot(last_e - end_e, last_n - end_n), 0.05) << "stopped at the last waypoint";
  EXPECT_NEAR(courses.front(), 0.0, 0.1);
  EXPECT_NEAR(courses[150], 90.0, 0.1);
  // 5 kn is 2.572 m a second, on the grid's scale (0.9997 here) and to the texts' 2 cm.
  EXPECT_NEAR(lengths[10], kMetresPerSecondAt5Kn, 0.05);
  // The ship is at rest here; what remains is the rounding of the recorded position texts.
  EXPECT_NEAR(lengths.back(), 0.0, 0.03);
}

}  // namespace
