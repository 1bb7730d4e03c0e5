// A picture of a depth grid for a quick look: the mean and the shoalest depth of each cell in
// colour, north up, the ship's tracks drawn over both and a colour scale with its depths.
#pragma once

#include <string>
#include <vector>

#include "georef/depth_grid.h"
#include "georef/projection.h"
#include "platform/bitmap_file.h"

namespace orvolt::georef {

using Track = std::vector<ProjectedPoint>;

// At most about max_width pixels wide for the map, each cell a square of whole pixels.
IndexedPicture DrawGridPicture(const DepthGrid& grid, const std::vector<Track>& tracks,
                               const std::string& title, int max_width = 900);

}  // namespace orvolt::georef
