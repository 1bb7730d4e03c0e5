/*
 * Builds the fixed and per-mode tables of the display image, clears and redraws the image, and
 * copies it to the main window. A mode's table build fills PixelMap and RowSpans, and
 * PreparePaintTable then flattens them into the form the painter reads each ping. ShowDisplayImage
 * waits until display_busy is clear and copies the picture in bands of rows, or at half size
 * beside the waterfall.
 */
#include "imaging/display_image.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "imaging/grid.h"
#include "imaging/perspective_mode.h"
#include "imaging/profile_display.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "platform/worker_pool.h"
#include "program.h"

namespace orvolt {

DisplayState::DisplayState() {
  // The images start with the Norm Hi colours; start-up then applies the stored table.
  image_colors = MakeImageColorTable(int(ColorTable::NormHi));
  // created is set back to false because no palette has been selected for drawing yet. The attach
  // comes last since it reads image_colors.
  drawing_palette = MakeDrawingPalette(int(ColorTable::NormHi));
  drawing_palette.created = false;
  AttachImageColors(*this);
}

void FillInterpolationWeights(DisplayState& display) {
  for (int k = 0; k < int(display.interpolation.size()); ++k) {
    // Entry 0 is (121, 134, 0), entry 10 (57, 134, 64) and entry 19 (0, 134, 121). Each weight
    // must stay below 256, as PixelMap stores it in one byte.
    display.interpolation[size_t(k)] =
        InterpolationTriple{int16_t(std::trunc(1.28 * (95 - 5 * k))), int16_t(std::trunc(1.28 * 105)),
                            int16_t(std::trunc(1.28 * (5 * k)))};
  }
}

void InitDisplay(Program& program) {
  FillInterpolationWeights(program.display);
  PrecomputeViewAngles(program.modes.view);
  program.beam_bytes = {};
}

void PreparePaintTable(DisplayState& display) {
  PaintTable& table = display.paint_table;
  const PixelMap& map = display.pixel_map;
  // Stays false on the early return below, so a table filled only in part is not used.
  table.valid = false;
  table.spans = display.row_spans;
  size_t n = 0;
  int band = 0;
  for (int y = 0; y < kDisplayHeight - 1; ++y) {
    // Recorded before the row's pixels are added. Bands start at rows 0, 67, 135 and so on, and
    // the closing entry after the loop marks the end of the last band.
    if (y == PaintBandFirstRow(band)) table.band_entry[size_t(band++)] = n;
    for (int x = table.spans.start[size_t(y)]; x < table.spans.end[size_t(y)]; ++x) {
      const size_t at = size_t(y) * kDisplayWidth + size_t(x);
      const int beam = map.beam[at], sample = map.sample[at];
      if (x < 0 || x >= kDisplayWidth || beam < 0 || beam > kBeamSlots - 3 || sample < 0 ||
          sample >= kBeamSlotBytes)
        return;
      // Sample 10 of beam 3 gives 10 * 496 + 3 = 4963, the previous beam's byte; own and next
      // follow at 4964 and 4965. This is why beam may not exceed kBeamSlots - 3.
      table.offset[n] = uint32_t(sample * kPaintStride + beam);
      table.weights[n] = uint32_t(map.w1[at]) | uint32_t(map.w2[at]) << 8 | uint32_t(map.w3[at]) << 16;
      ++n;
    }
  }
  table.band_entry[kPaintBands] = n;
  table.valid = true;
}

void AttachImageColors(DisplayState& display) {
  // The images hold copies, so a change to image_colors shows only after this runs again.
  const Palette colors = ImagePaletteOf(display.image_colors);
  display.image.color_table() = colors;
  display.echo.color_table() = colors;
}

void ClearDisplay(Program& program) {
  DisplayState& display = program.display;
  display.image.Fill(0);
  display.echo.Fill(0);
  // Without this, echoes from before the clear would remain in the persistence values.
  std::fill(display.persistence.begin(), display.persistence.end(), 0.0f);
}

void RedrawDisplay(Program& program) {
  ClearDisplay(program);
  if (program.settings.display_mode == DisplayMode::Perspective)
    DrawPerspectiveGrid(program);
  else
    DrawGrid(program);
}

namespace {

// Divides all 542 rows, unlike the paint bands, which leave out the last row.
constexpr int kBlitBands = 8;

}  // namespace

void ShowDisplayImage(Program& program, Host& host) {
  DisplayState& display = program.display;
  while (display.display_busy.load()) std::this_thread::yield();

  Surface& surface = host.WindowSurface(kMainWindow);
  DeviceContext dc(surface, display.drawing_palette.colors);
  if (program.settings.display_mode == DisplayMode::Profile && program.settings.profile_waterfall) {
    // The fan at half size beside the waterfall.
    const Rect destination{22, 61, 22 + 406, 61 + 271};
    dc.SetStretchMode(StretchMode::WhiteOnBlack);
    // 812 x 542 image pixels go into 406 x 271, exactly half. Measure in the cursor readout relies
    // on this scale and position.
    dc.StretchImage(destination, display.image, Rect{100, 0, 100 + 812, kDisplayHeight});
    host.Present(kMainWindow, destination);
    ShowWaterfallImage(program, host);
    return;
  }
  // Bands of rows on the signal chain's threads: each pixel is one look-up of its own.
  auto band = [&](int b) {
    // Each band ends where the next begins (0, 67, 135, up to 542), so rows are neither skipped
    // nor copied twice, and every task writes its own rows through its own context.
    const int top = b * kDisplayHeight / kBlitBands, bottom = (b + 1) * kDisplayHeight / kBlitBands;
    DeviceContext band_dc(surface, display.drawing_palette.colors);
    band_dc.BlitImage(kDisplayLeft, kDisplayTop + top, display.image, Rect{0, top, kDisplayWidth, bottom});
  };
  RunTasksOn(display.threads, kBlitBands, band);
  host.Present(kMainWindow,
               Rect{kDisplayLeft, kDisplayTop, kDisplayLeft + kDisplayWidth, kDisplayTop + kDisplayHeight});
}

}  // namespace orvolt
