#include "imaging/paint_ping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/sector_map.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// A program whose Sector tables are built (120 deg, 480 beams) and whose pings come 100 ms apart.
std::unique_ptr<Program> SectorProgram() {
  auto program = MakeProgram();
  program->settings.display_mode = DisplayMode::Sector;
  program->settings.profile_point_detection = false;
  program->geometry.beam_count = 480;
  program->geometry.sector_angle_deg = 120.0f;
  program->timing.ping_interval_ms = 100;
  FillInterpolationWeights(program->display);
  BuildSectorTables(*program, SectorGeometry{}, nullptr);
  return program;
}

// Sets every beam row to value: the echo copy then holds 118 over the whole inside of the fan.
void FillBeams(Program& program, float value) {
  for (auto& row : program.signal.beam_image.row) row.fill(value);
}

TEST(BeamBytes, RowsGoToSlotsInReverseOrder) {
  auto beams = std::make_unique<BeamImage>();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 1000; ++j) beams->row[size_t(i)][size_t(j)] = float(i * 10) + (j % 2 ? 5.9f : 0.5f);
  auto bytes = std::make_unique<BeamBytes>();
  FillBeamBytes(*beams, 3, kDataType55, *bytes);
  EXPECT_EQ(bytes->slot[3][0], 0);  // beam row 0 is the rightmost on screen: slot N
  EXPECT_EQ(bytes->slot[3][1], 5);  // truncated
  EXPECT_EQ(bytes->slot[1][0], 20);
  EXPECT_EQ(bytes->slot[0][0], 0);  // margins untouched
  EXPECT_EQ(bytes->slot[4][1], 0);

  // 0x56: 1000 samples become 500 by pairwise maximum, held at 255.
  beams->row[0][998] = 300.0f;
  FillBeamBytes(*beams, 3, kDataType56, *bytes);
  EXPECT_EQ(bytes->slot[3][0], 5);
  EXPECT_EQ(bytes->slot[1][7], 25);
  EXPECT_EQ(bytes->slot[3][499], 255);
}

// Every column, the vector part and the tail alike: truncation held to 0..255, and for 0x56 the
// larger of each pair.
TEST(BeamBytes, EveryColumnIsTheTruncatedValueHeldTo0To255) {
  const float values[] = {-1e9f, -3.5f, -0.5f, 0.0f, 0.99f, 1.0f, 17.7f, 127.5f, 254.999f, 255.0f, 255.5f, 1e9f, 3.25f};
  auto beams = std::make_unique<BeamImage>();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 1000; ++j)
      beams->row[size_t(i)][size_t(j)] = values[size_t(i * 7 + j * 5 + j / 3) % std::size(values)];
  auto byte_of = [](float v) { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v); };
  for (uint8_t type : {kDataType55, kDataType56, kDataType5A}) {
    auto bytes = std::make_unique<BeamBytes>();
    FillBeamBytes(*beams, 4, type, *bytes);
    for (int i = 0; i < 4; ++i) {
      const auto& row = beams->row[size_t(i)];
      for (int k = 0; k < kBeamSlotBytes; ++k) {
        const float v = type == kDataType56 ? std::max(row[size_t(2 * k)], row[size_t(2 * k + 1)]) : row[size_t(k)];
        ASSERT_EQ(bytes->slot[size_t(4 - i)][size_t(k)], byte_of(v)) << int(type) << " beam " << i << " column " << k;
      }
    }
  }
}

TEST(BeamBytes, HalfRangeDoublesEverySlotIncludingMargins) {
  auto bytes = std::make_unique<BeamBytes>();
  for (size_t s : {size_t(0), size_t(7), size_t(kBeamSlots - 1)})
    for (int j = 0; j < kBeamSlotBytes; ++j) bytes->slot[s][size_t(j)] = uint8_t(j);
  ApplyHalfRange(*bytes);
  for (size_t s : {size_t(0), size_t(7), size_t(kBeamSlots - 1)}) {
    for (int j = 0; j < kBeamSlotBytes; ++j) ASSERT_EQ(bytes->slot[s][size_t(j)], j / 2) << s << " " << j;
  }
}

TEST(DecayStep, FromPingIntervalAndPersistence) {
  struct Case {
    int interval_ms, persistence_s;
    float persistence_step, background_step;
  };
  const Case cases[] = {
      {100, 3, 80.0f / 30.0f, 0.9f}, {100, 0, 0.25f, 0.7f},  // background removal counts 0 s as 1 s
      {500, 0, 0.25f, 0.5f},                                 // 2 pings a second: clamped to 0.5
      {0, 3, 0.25f, 0.25f},                                  // no interval: both keep the last value
      {1000, 3, 0.25f, 0.25f},                               // a second or more: likewise
      {1, 1, 0.08f, 0.997f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(PersistenceDecayStep(c.interval_ms, c.persistence_s, 0.25f), c.persistence_step)
        << c.interval_ms << " ms, " << c.persistence_s << " s";
    EXPECT_FLOAT_EQ(BackgroundDecayStep(c.interval_ms, c.persistence_s, 0.25f), c.background_step)
        << c.interval_ms << " ms, " << c.persistence_s << " s";
  }
}

TEST(Persistence, PeakFadesLinearlyAndNeverBelowTheEcho) {
  auto program = SectorProgram();
  program->settings.persistence = 3;
  program->settings.persistence_on = true;
  DisplayState& d = program->display;
  d.image.Set(505, 250, kGridMark);

  FillBeams(*program, 255.0f);
  PaintPing(*program);
  EXPECT_EQ(d.image.At(505, 300), 118);
  EXPECT_FLOAT_EQ(d.decay_step, 80.0f / 30.0f);
  FillBeams(*program, 0.0f);
  int pings = 1;
  while (d.image.At(505, 300) != 0 && pings < 100) {
    PaintPing(*program);
    ++pings;
    EXPECT_EQ(d.echo.At(505, 300), 0);
  }
  EXPECT_EQ(pings, 45) << "118 fades at 80/30 per ping";
  EXPECT_EQ(d.image.At(505, 250), kGridMark);
  EXPECT_EQ(d.persistence[size_t(300) * kDisplayWidth + 505], 0.0f);
}

TEST(BackgroundRemoval, BuildStoreAndSubtract) {
  auto program = SectorProgram();
  HeadlessHost host;
  host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  DisplayState& d = program->display;
  const int x = 505, y = 300;
  auto at = [](int px, int py) { return size_t(py) * kDisplayWidth + size_t(px); };

  SetRemoveBackground(*program, host, true);
  BuildBackgroundReference(*program);
  EXPECT_EQ(d.status_text, "Building Background Reference....");
  // The reference takes the echo copy's peak, widened over the eight neighbours.
  d.echo.Set(x, y, 50);
  d.echo.Set(x + 3, y, 20);
  SubtractBackground(*program);
  EXPECT_EQ(d.background[at(x, y)], 50);
  EXPECT_EQ(d.background[at(x + 1, y + 1)], 50);
  EXPECT_EQ(d.background[at(x - 1, y - 1)], 50);
  // Each pass reads the echo copy, not the growing reference, so a peak spreads by one pixel only.
  EXPECT_EQ(d.background[at(x + 2, y)], 20);
  EXPECT_EQ(d.background[at(x - 2, y)], 0);
  EXPECT_EQ(d.image.At(x + 1, y), 50);
  EXPECT_EQ(d.background[at(x - 5, y)], 0);

  StoreBackgroundReference(*program);
  EXPECT_FALSE(d.building_reference);
  EXPECT_TRUE(d.status_text.empty());
  d.echo.Set(x, y, 80);
  d.echo.Set(x - 20, y, 100);
  SubtractBackground(*program);
  EXPECT_FLOAT_EQ(d.decay_step, 0.7f);  // Persistence 0 counts as 1 s at 10 pings a second
  EXPECT_EQ(d.difference[at(x, y)], 30);
  EXPECT_EQ(d.image.At(x, y), 30);
  EXPECT_EQ(d.image.At(x - 20, y), 100);
  EXPECT_EQ(d.background_shown[at(x - 20, y)], 70);  // decayed after showing

  // Without the echo the peak decays by the step each ping.
  d.echo.Set(x - 20, y, 0);
  SubtractBackground(*program);
  EXPECT_EQ(d.image.At(x - 20, y), 70);
  SubtractBackground(*program);
  EXPECT_EQ(d.image.At(x - 20, y), 49);

  ClearBackgroundImage(*program);
  EXPECT_EQ(d.background[at(x, y)], 50) << "Clear Image keeps the reference";
  EXPECT_EQ(d.persistence[at(x - 20, y)], 0.0f);
  SetRemoveBackground(*program, host, false);
  EXPECT_EQ(d.background[at(x, y)], 0);
}

TEST(BackgroundRemoval, ReplacesPersistenceInPaintPing) {
  auto program = SectorProgram();
  program->settings.persistence = 3;
  program->settings.persistence_on = true;
  program->display.remove_background = true;
  FillBeams(*program, 100.0f);
  PaintPing(*program);  // an empty reference: the whole echo shows, decaying by 0.9, not by 80/30
  EXPECT_EQ(program->display.image.At(505, 300), program->display.echo.At(505, 300));
  EXPECT_GT(program->display.image.At(505, 300), 90);
  EXPECT_FLOAT_EQ(program->display.decay_step, 0.9f);
}

TEST(SignalLevel, BarsOfRunningMaximaAndFrame) {
  auto program = SectorProgram();
  DisplayState& d = program->display;
  program->protocol.expected_data_type = kDataType55;
  uint8_t* samples = program->protocol.ping_buffer.data() + 12;
  std::fill(samples, samples + 16 * 500, uint8_t{127});
  samples[16 * 0 + 0] = 127 + 40;  // channel 0, sample 0
  samples[16 * 4 + 0] = 127 - 60;  // channel 0, sample 4
  samples[16 * 499 + 3] = 0;       // channel 3, the last sample: 127 is held at 118
  d.image.Set(60, 500, kGridMark);
  program->head.xdcr = 0;  // Down: channel 0 is the rightmost bar
  DrawSignalLevel(*program);

  const int bar0 = 51 + 5 * 15, bar3 = 51 + 5 * 12;
  EXPECT_EQ(d.image.At(bar0 + 1, 541), 121);  // the frame's bottom row
  EXPECT_EQ(d.image.At(bar0 + 2, 540), 60);   // samples 3..5: the maximum as it grows
  EXPECT_EQ(d.image.At(bar0 + 4, 539), 0);
  EXPECT_EQ(d.image.At(bar3 + 2, 376), 0);
  EXPECT_EQ(d.image.At(bar3 + 2, 375), 121);  // the top row holds two samples, then the frame
  EXPECT_EQ(d.image.At(60, 500), 0) << "the bars overwrite grid marks";
  EXPECT_EQ(d.image.At(51, 450), 121);
  EXPECT_EQ(d.image.At(51 + 80, 450), 121);

  program->head.xdcr = 1;  // Up: channel 0 is the leftmost bar
  DrawSignalLevel(*program);
  EXPECT_EQ(d.image.At(51 + 2, 540), 60);
}

TEST(SignalLevel, PairsOfDataType56) {
  auto program = SectorProgram();
  program->protocol.expected_data_type = kDataType56;
  uint8_t* samples = program->protocol.ping_buffer.data() + 12;
  std::fill(samples, samples + 16 * 1000, uint8_t{127});
  samples[16 * 7 + 5] = 127 + 30;  // sample 7 is in pair 3: row 540
  program->head.xdcr = 1;
  DrawSignalLevel(*program);
  EXPECT_EQ(program->display.image.At(51 + 5 * 5 + 2, 540), 30);
  EXPECT_EQ(program->display.image.At(51 + 5 * 5 + 2, 541), 121);
}

TEST(PaintPing, PointsOnlyKeepsTheBeamBytesAndPaintsNoEcho) {
  auto program = SectorProgram();
  program->settings.profile_point_detection = true;
  program->settings.profile_display_type = 3;
  program->settings.half_range = true;
  for (int j = 0; j < kBeamSlotBytes; ++j) program->beam_bytes.slot[240][size_t(j)] = uint8_t(j % 200);
  FillBeams(*program, 200.0f);
  PaintPing(*program);
  PaintPing(*program);
  for (int j = 0; j < kBeamSlotBytes; ++j) ASSERT_EQ(program->beam_bytes.slot[240][size_t(j)], j % 200) << j;
  EXPECT_EQ(program->beam_bytes.slot[100][10], 0);
  EXPECT_EQ(program->display.echo.At(505, 300), 0);
}

TEST(PaintPing, HalfRangeStretchesTheNearHalf) {
  auto program = SectorProgram();
  program->settings.half_range = true;
  for (auto& row : program->signal.beam_image.row)
    for (int j = 0; j < 500; ++j) row[size_t(j)] = j < 250 ? 0.0f : 255.0f;
  PaintPing(*program);
  // Only the near half is kept, now over the whole range: the far rows stay dark.
  EXPECT_EQ(program->display.echo.At(505, 100), 0);
  EXPECT_EQ(program->beam_bytes.slot[240][499], 0);
}

}  // namespace
}  // namespace orvolt
