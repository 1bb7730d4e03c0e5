// State of the display modes beyond the shared tables: which fan the sector map builds, the grid
// style the readouts follow, the perspective view's fixed rotation and the range the range label
// applied last. Set by the mode switch, start-up and the range label; read by the builders, the
// grids and the readouts.
#pragma once

namespace orvolt {

// Sines and cosines of the perspective view's three rotation angles, double precision.
struct ViewAngles {
  double sin_a1 = 0.0, cos_a1 = 1.0;
  double sin_a2 = 0.0, cos_a2 = 1.0;
  double sin_a3 = 0.0, cos_a3 = 1.0;
};

enum class GridStyle { Circular = 0, Rectangular = 1 };

struct ModeState {
  ViewAngles view;       // PrecomputeViewAngles fills it at start-up
  bool profile = false;  // the Profile flag: the sector map builds the downward fan
  GridStyle grid_style = GridStyle::Circular;
  int last_label_range_index = -1;  // range index DrawRangeLabel applied last; -1: none yet
};

}  // namespace orvolt
