/*
 * Collects depth points into square cells and exchanges them as five-band GeoTIFFs. Points are
 * reduced to count, sums and extremes per cell, held in tiles that come into being when a cell in
 * them is first filled. Both writers share one raster routine and differ in what they store:
 * finished statistics, or the raw sums, which can be read back and merged into another grid
 * without loss of meaning. Grid rows count northward while raster rows count southward, so writing
 * and reading each turn the row order round.
 */
#include "georef/depth_grid.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvolt::georef {

namespace {

// Rounds towards minus infinity, for b above 0. With b = 4, -1 gives -((1 + 3) / 4) = -1, -4 gives
// -1 and -5 gives -2. Plain division would turn -1 into 0, and the index inside the tile would
// become negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

constexpr int kStatBands = 5;
// The order is that of the values the fill functions store; a change in one place needs the same
// change in the other.
constexpr const char* kBandNames[kStatBands] = {"mean depth", "minimum depth", "maximum depth",
                                                "standard deviation", "point count"};
// ReadPartialGrid recognises a partial grid by the first of these names and takes the bands in
// this order.
constexpr const char* kPartialNames[kStatBands] = {"count", "sum", "sum of squares", "minimum", "maximum"};

std::string Wkt(int epsg) {
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  std::string wkt;
  if (OSRImportFromEPSG(srs, epsg) == OGRERR_NONE) {
    char* text = nullptr;
    if (OSRExportToWkt(srs, &text) == OGRERR_NONE && text != nullptr) wkt = text;
    CPLFree(text);
  }
  OSRDestroySpatialReference(srs);
  return wkt;
}

// EPSG code of a dataset's CRS; 0 when it has none GDAL can name.
int EpsgOf(GDALDatasetH ds) {
  // The handle belongs to the dataset, so the identification, which may change it, works on a
  // clone. The code text belongs to the clone and has to be converted before the clone is
  // destroyed.
  OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
  if (srs == nullptr) return 0;
  OGRSpatialReferenceH copy = OSRClone(srs);
  OSRAutoIdentifyEPSG(copy);
  const char* code = OSRGetAuthorityCode(copy, nullptr);
  const int epsg = code != nullptr ? std::atoi(code) : 0;
  OSRDestroySpatialReference(copy);
  return epsg;
}

// Closes the dataset on each early return of the functions below.
struct DatasetCloser {
  void operator()(void* ds) const {
    if (ds != nullptr) GDALClose(ds);
  }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// GDAL keeps its last message until it is reset, so callers reset it before the calls whose
// failure they want to report.
std::string LastGdalError(const std::string& fallback) {
  const char* message = CPLGetLastErrorMsg();
  return message != nullptr && *message != 0 ? std::string(message) : fallback;
}

// Creates the raster of the grid's extent with its CRS and geotransform, then writes it in
// strips of one tile row: fill(col, row, values) gives the kStatBands values of one cell and
// whether a point fell in it; a strip without any is not written.
template <typename Fill>
bool WriteRaster(const DepthGrid& grid, int epsg, const std::string& path, GDALDataType type, double nodata,
                 const char* const* names, Fill fill, std::string& error) {
  GDALAllRegister();
  if (grid.Empty()) {
    error = "no georeferenced point to grid";
    return false;
  }
  const CellExtent e = grid.Extent();
  // GDAL takes raster sizes as int, while the extent is counted in 64 bits.
  if (e.cols > std::numeric_limits<int>::max() || e.rows > std::numeric_limits<int>::max()) {
    error = "the grid is too large for one GeoTIFF; use a larger cell";
    return false;
  }
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  // Blocks no point fell in are left out of the file and read back as nodata, so lines far apart
  // cost no more disk than the cells they cover.
  const char* options[] = {"TILED=YES",        "BLOCKXSIZE=256", "BLOCKYSIZE=256", "COMPRESS=DEFLATE",
                           "BIGTIFF=IF_SAFER", "SPARSE_OK=TRUE", nullptr};
  CPLErrorReset();
  Dataset ds(GDALCreate(driver, path.c_str(), int(e.cols), int(e.rows), kStatBands, type,
                        const_cast<char**>(options)));
  if (!ds) {
    error = LastGdalError("cannot create " + path);
    return false;
  }
  const double cell = grid.Cell();
  // The origin is the outer corner of the north-west cell, hence row0 + rows, the upper edge of
  // the top row. With a 0.5 m cell, col0 10, row0 20 and 4 rows it is easting 5.0, northing 12.0;
  // the negative step makes raster rows run south.
  double transform[6] = {double(e.col0) * cell, cell, 0.0, double(e.row0 + e.rows) * cell, 0.0, -cell};
  GDALSetGeoTransform(ds.get(), transform);
  GDALSetProjection(ds.get(), Wkt(epsg).c_str());
  for (int b = 0; b < kStatBands; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(ds.get(), b + 1);
    GDALSetDescription(band, names[b]);
    // NaN stands for "no nodata value"; the partial grid passes it because a count of 0 already
    // marks its empty cells.
    if (!std::isnan(nodata)) GDALSetRasterNoDataValue(band, nodata);
  }
  const int strip = DepthGrid::kTileCells;
  std::vector<double> values(size_t(e.cols) * size_t(strip) * kStatBands);
  for (int64_t y0 = 0; y0 < e.rows; y0 += strip) {
    const int height = int(std::min<int64_t>(strip, e.rows - y0));
    bool any = false;
    for (int y = 0; y < height; ++y) {
      // Raster row 0 is the northernmost grid row: with row0 20 and 4 rows, raster rows 0 to 3
      // take grid rows 23 to 20.
      const int64_t row = e.row0 + e.rows - 1 - (y0 + y);
      for (int64_t x = 0; x < e.cols; ++x) {
        double cell_values[kStatBands];
        // fill has to stand before the ||; the other way round it would no longer be called once a
        // point was found, and the remaining cells would be written from unset values.
        any = fill(e.col0 + x, row, cell_values) || any;
        // The bands lie one after another, spaced by the strip's actual height, so the shorter
        // last strip is packed the same way. With 100 columns and height 8, band 1 starts at index
        // 800, where the write below looks for it.
        for (int b = 0; b < kStatBands; ++b)
          values[(size_t(b) * size_t(height) + size_t(y)) * size_t(e.cols) + size_t(x)] = cell_values[b];
      }
    }
    for (int b = 0; b < kStatBands && any; ++b) {
      GDALRasterBandH band = GDALGetRasterBand(ds.get(), b + 1);
      if (GDALRasterIO(band, GF_Write, 0, int(y0), int(e.cols), height,
                       values.data() + size_t(b) * size_t(height) * size_t(e.cols), int(e.cols), height,
                       GDT_Float64, 0, 0) != CE_None) {
        error = LastGdalError("cannot write " + path);
        return false;
      }
    }
  }
  // Closing writes the last blocks; an error on the way shows only as the last error.
  CPLErrorReset();
  // release() gives up ownership, so the dataset is not closed a second time on return.
  GDALClose(ds.release());
  if (CPLGetLastErrorType() >= CE_Failure) {
    error = LastGdalError("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace

// The first point sets both extremes, as there is no earlier value to compare with. The sums take
// the depth in double precision, the extremes in float.
void CellStats::Add(double depth) {
  const float d = float(depth);
  if (count == 0) {
    min = max = d;
  } else {
    min = std::min(min, d);
    max = std::max(max, d);
  }
  ++count;
  sum += depth;
  sum_squares += depth * depth;
}

// An empty side must not take part in min and max, since its extremes come from no point.
void CellStats::Merge(const CellStats& other) {
  if (other.count == 0) return;
  if (count == 0) {
    *this = other;
    return;
  }
  count += other.count;
  min = std::min(min, other.min);
  max = std::max(max, other.max);
  sum += other.sum;
  sum_squares += other.sum_squares;
}

// Population deviation from the sums: depths 2 and 4 give 20 / 2 - 3 * 3 = 1. For nearly equal
// depths rounding can push the difference slightly below zero, which the limit keeps out of the
// square root. The cell must hold a point.
double CellStats::StdDev() const {
  const double mean = Mean();
  return std::sqrt(std::max(0.0, sum_squares / double(count) - mean * mean));
}

DepthGrid::DepthGrid(double cell_m) : cell_(cell_m) {}

// Each index keeps its low 32 bits. The step through uint32_t stops a negative row from spreading
// its sign bits over the column half: column -1, row 2 gives 0xFFFFFFFF00000002. Indices must fit
// in 32 signed bits to be recovered by Merge and Extent.
uint64_t DepthGrid::Key(int64_t tile_col, int64_t tile_row) {
  return (uint64_t(uint32_t(int32_t(tile_col))) << 32) | uint64_t(uint32_t(int32_t(tile_row)));
}

// Creates the tile when it is absent, so lookups go through Find instead. In a tile N cells wide,
// column -1 falls in tile -1 at position N - 1.
CellStats& DepthGrid::At(int64_t col, int64_t row) {
  const int64_t tc = FloorDiv(col, kTileCells), tr = FloorDiv(row, kTileCells);
  std::unique_ptr<Tile>& tile = tiles_[Key(tc, tr)];
  if (!tile) tile = std::make_unique<Tile>(size_t(kTileCells) * kTileCells);
  return (*tile)[size_t(row - tr * kTileCells) * kTileCells + size_t(col - tc * kTileCells)];
}

void DepthGrid::Add(double easting, double northing, double depth) {
  // A NaN or an infinity has no cell index, and a single such depth would spoil the cell's sums
  // for good.
  if (!std::isfinite(easting) || !std::isfinite(northing) || !std::isfinite(depth)) return;
  At(int64_t(std::floor(easting / cell_)), int64_t(std::floor(northing / cell_))).Add(depth);
  ++points_;
}

void DepthGrid::AddCell(int64_t col, int64_t row, const CellStats& stats) {
  // Returning before At keeps empty cells from allocating tiles, which matters because Merge and
  // ReadPartialGrid pass every cell they visit.
  if (stats.count == 0) return;
  At(col, row).Merge(stats);
  points_ += stats.count;
}

// A missing tile and a cell without points both give null, so callers may divide by the count of
// what they get.
const CellStats* DepthGrid::Find(int64_t col, int64_t row) const {
  const int64_t tc = FloorDiv(col, kTileCells), tr = FloorDiv(row, kTileCells);
  const auto it = tiles_.find(Key(tc, tr));
  if (it == tiles_.end()) return nullptr;
  const CellStats& c =
      (*it->second)[size_t(row - tr * kTileCells) * kTileCells + size_t(col - tc * kTileCells)];
  return c.count > 0 ? &c : nullptr;
}

// Cells are matched by index alone, so both grids must have the same cell size.
void DepthGrid::Merge(const DepthGrid& other) {
  for (const auto& [key, tile] : other.tiles_) {
    // The halves go through int32_t to get their sign back; without it tile -1 would come out as
    // 4294967295.
    const int64_t tc = int32_t(uint32_t(key >> 32)), tr = int32_t(uint32_t(key));
    for (int64_t r = 0; r < kTileCells; ++r)
      for (int64_t c = 0; c < kTileCells; ++c)
        AddCell(tc * kTileCells + c, tr * kTileCells + r, (*tile)[size_t(r * kTileCells + c)]);
  }
}

size_t DepthGrid::CellsUsed() const {
  size_t used = 0;
  for (const auto& entry : tiles_)
    for (const CellStats& c : *entry.second) used += c.count > 0 ? 1 : 0;
  return used;
}

CellExtent DepthGrid::Extent() const {
  if (tiles_.empty()) return {};
  int64_t c0 = std::numeric_limits<int64_t>::max(), r0 = c0, c1 = std::numeric_limits<int64_t>::min(),
          r1 = c1;
  for (const auto& [key, tile] : tiles_) {
    const int64_t tc = int32_t(uint32_t(key >> 32)), tr = int32_t(uint32_t(key));
    for (int64_t r = 0; r < kTileCells; ++r)
      for (int64_t c = 0; c < kTileCells; ++c) {
        // Tiles are mostly wider than the data in them, so the bounds are taken from filled cells,
        // not from tile edges.
        if ((*tile)[size_t(r * kTileCells + c)].count == 0) continue;
        c0 = std::min(c0, tc * kTileCells + c);
        c1 = std::max(c1, tc * kTileCells + c);
        r0 = std::min(r0, tr * kTileCells + r);
        r1 = std::max(r1, tr * kTileCells + r);
      }
  }
  if (c1 < c0) return {};
  // The bounds are inclusive: columns 3 to 7 make 7 - 3 + 1 = 5.
  return {c0, r0, c1 - c0 + 1, r1 - r0 + 1};
}

bool WriteDepthGeoTiff(const DepthGrid& grid, int epsg, const std::string& path, std::string& error) {
  return WriteRaster(
      grid, epsg, path, GDT_Float32, double(kGridNoData), kBandNames,
      [&](int64_t col, int64_t row, double* v) {
        const CellStats* c = grid.Find(col, row);
        if (c == nullptr) {
          std::fill(v, v + kStatBands, double(kGridNoData));
          return false;
        }
        v[0] = c->Mean();
        v[1] = double(c->min);
        v[2] = double(c->max);
        v[3] = c->StdDev();
        v[4] = double(c->count);
        return true;
      },
      error);
}

// Stores sums rather than means because sums of separate surveys can be added, and stores them as
// doubles so that they survive the round trip.
bool WritePartialGrid(const DepthGrid& grid, int epsg, const std::string& path, std::string& error) {
  return WriteRaster(
      grid, epsg, path, GDT_Float64, std::nan(""), kPartialNames,
      [&](int64_t col, int64_t row, double* v) {
        const CellStats* c = grid.Find(col, row);
        if (c == nullptr) {
          std::fill(v, v + kStatBands, 0.0);
          return false;
        }
        v[0] = double(c->count);
        v[1] = c->sum;
        v[2] = c->sum_squares;
        v[3] = double(c->min);
        v[4] = double(c->max);
        return true;
      },
      error);
}

// The checks on layout, cell size and CRS come before the first AddCell, so a file they refuse
// leaves the grid untouched.
bool ReadPartialGrid(const std::string& path, int epsg, DepthGrid& grid, std::string& error) {
  GDALAllRegister();
  CPLErrorReset();
  Dataset ds(GDALOpen(path.c_str(), GA_ReadOnly));
  if (!ds) {
    error = LastGdalError("cannot open " + path);
    return false;
  }
  double t[6] = {};
  if (GDALGetRasterCount(ds.get()) != kStatBands || GDALGetGeoTransform(ds.get(), t) != CE_None ||
      std::strcmp(GDALGetDescription(GDALGetRasterBand(ds.get(), 1)), kPartialNames[0]) != 0) {
    error = path + " is not a partial grid";
    return false;
  }
  const double cell = grid.Cell();
  // The row step is negative, so adding the cell size should give about zero. The tolerance is
  // relative to the cell.
  if (std::fabs(t[1] - cell) > 1e-9 * cell || std::fabs(t[5] + cell) > 1e-9 * cell) {
    error = path + " has another cell size";
    return false;
  }
  if (EpsgOf(ds.get()) != epsg) {
    error = path + " is in another CRS than EPSG:" + std::to_string(epsg);
    return false;
  }
  // The corner is a whole number of cells, but the division may land just below it; rounding
  // prevents a shift by one cell. A northing of 12.0 with 0.5 m cells gives top 24, and the first
  // raster row is grid row 23, as written.
  const int64_t col0 = std::llround(t[0] / cell), top = std::llround(t[3] / cell);
  const int cols = GDALGetRasterXSize(ds.get()), rows = GDALGetRasterYSize(ds.get());
  std::vector<double> strip(size_t(cols) * kStatBands);
  for (int y = 0; y < rows; ++y) {
    for (int b = 0; b < kStatBands; ++b)
      if (GDALRasterIO(GDALGetRasterBand(ds.get(), b + 1), GF_Read, 0, y, cols, 1,
                       strip.data() + size_t(b) * cols, cols, 1, GDT_Float64, 0, 0) != CE_None) {
        error = LastGdalError("cannot read " + path);
        return false;
      }
    for (int x = 0; x < cols; ++x) {
      CellStats c;
      // Blocks left out of the file read as zeros, so their count is 0 and AddCell passes over
      // them.
      c.count = uint32_t(strip[size_t(x)]);
      c.sum = strip[size_t(cols) + x];
      c.sum_squares = strip[2 * size_t(cols) + x];
      c.min = float(strip[3 * size_t(cols) + x]);
      c.max = float(strip[4 * size_t(cols) + x]);
      grid.AddCell(col0 + x, top - 1 - y, c);
    }
  }
  return true;
}

}  // namespace orvolt::georef
