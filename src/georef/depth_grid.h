// A bathymetry grid built point by point: per cell the count, sum, sum of squares, minimum and
// maximum of the depths that fell in it. Cells are aligned to whole multiples of the cell size
// in the projected CRS, so grids of the same CRS and cell size made anywhere merge cell for cell.
// Storage grows by square tiles as points arrive, so memory follows the area covered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvolt::georef {

struct CellStats {
  uint32_t count = 0;
  float min = 0.0f;
  float max = 0.0f;
  double sum = 0.0;
  double sum_squares = 0.0;

  void Add(double depth);
  void Merge(const CellStats& other);
  double Mean() const { return sum / double(count); }
  double StdDev() const;
};

// Column c covers eastings [c, c + 1) x cell; row r northings [r, r + 1) x cell.
struct CellExtent {
  int64_t col0 = 0, row0 = 0;
  int64_t cols = 0, rows = 0;
};

class DepthGrid {
 public:
  static constexpr int kTileCells = 64;

  explicit DepthGrid(double cell_m);
  double Cell() const { return cell_; }
  void Add(double easting, double northing, double depth);
  void AddCell(int64_t col, int64_t row, const CellStats& stats);
  void Merge(const DepthGrid& other);
  bool Empty() const { return tiles_.empty(); }
  uint64_t PointCount() const { return points_; }
  size_t CellsUsed() const;
  CellExtent Extent() const;
  // nullptr for a cell no point fell in.
  const CellStats* Find(int64_t col, int64_t row) const;

 private:
  using Tile = std::vector<CellStats>;
  static uint64_t Key(int64_t tile_col, int64_t tile_row);
  CellStats& At(int64_t col, int64_t row);

  double cell_;
  std::unordered_map<uint64_t, std::unique_ptr<Tile>> tiles_;
  uint64_t points_ = 0;
};

inline constexpr float kGridNoData = -9999.0f;

// The grid as a GeoTIFF: bands mean depth, minimum, maximum, standard deviation and point count
// (Float32, nodata -9999 where no point fell), the CRS of the EPSG code, north up, tiled and
// DEFLATE-compressed. Written a strip of tiles at a time. False with error set on failure.
bool WriteDepthGeoTiff(const DepthGrid& grid, int epsg, const std::string& path, std::string& error);

// The sums themselves (count, sum, sum of squares, minimum, maximum as Float64), so that grids of
// separate runs can be merged exactly later.
bool WritePartialGrid(const DepthGrid& grid, int epsg, const std::string& path, std::string& error);
// Adds a partial grid into grid; its cell size and CRS must be grid's and epsg.
bool ReadPartialGrid(const std::string& path, int epsg, DepthGrid& grid, std::string& error);

}  // namespace orvolt::georef
