// The fixed table of 17 operator ranges and the range values derived from the current index
// (RangeState in Program, set by ApplyRange). The head is told whole metres (index 0 is 1 m
// although the display shows 1.5 m); all display geometry divides by the displayed range.
#pragma once

#include <array>
#include <cstddef>

namespace orvolt {

struct Program;

inline constexpr int kRangeCount = 17;

struct RangeEntry {
  int metres;          // whole metres, as the head is told (1 for the 1.5 m range)
  float range_m;       // displayed range, single precision
  float pixel_factor;  // ten times the metres per pixel
  int max_offset_m;    // largest RangeOffset
  const char* meters_name;
  const char* feet_name;
  const char* yards_name;

  // Kept as a tenth of the factor so that every consumer sees the same single-precision value.
  constexpr float metres_per_pixel() const { return pixel_factor / 10.0f; }
};

using RangeTable = std::array<RangeEntry, kRangeCount>;

inline constexpr RangeTable kRangeTable = {{
    {1, 1.5f, 0.03f, 6, "1.5 M", "4.5 FT", "1.5 YDS"},
    {3, 3.0f, 0.06f, 12, "3 M", "9 FT", "3 YDS"},
    {5, 5.0f, 0.1f, 20, "5 M", "15 FT", "5 YDS"},
    {10, 10.0f, 0.2f, 40, "10 M", "30 FT", "10 YDS"},
    {20, 20.0f, 0.4f, 80, "20 M", "60 FT", "20 YDS"},
    {30, 30.0f, 0.6f, 120, "30 M", "90 FT", "30 YDS"},
    {40, 40.0f, 0.8f, 160, "40 M", "120 FT", "40 YDS"},
    {50, 50.0f, 1.0f, 200, "50 M", "150 FT", "50 YDS"},
    {60, 60.0f, 1.2f, 200, "60 M", "180 FT", "60 YDS"},
    {80, 80.0f, 1.6f, 200, "80 M", "240 FT", "80 YDS"},
    {100, 100.0f, 2.0f, 200, "100 M", "300 FT", "100 YDS"},
    {150, 150.0f, 3.0f, 200, "150 M", "450 FT", "150 YDS"},
    {200, 200.0f, 4.0f, 200, "200 M", "600 FT", "200 YDS"},
    {250, 250.0f, 5.0f, 200, "250 M", "750 FT", "250 YDS"},
    {300, 300.0f, 6.0f, 200, "300 M", "900 FT", "300 YDS"},
    {400, 400.0f, 8.0f, 200, "400 M", "1200 FT", "400 YDS"},
    {500, 500.0f, 10.0f, 200, "500 M", "1500 FT", "500 YDS"},
}};

namespace range_table_detail {
template <typename T, typename F>
constexpr std::array<T, kRangeCount> Column(F field) {
  std::array<T, kRangeCount> out{};
  for (int i = 0; i < kRangeCount; ++i) out[size_t(i)] = field(kRangeTable[size_t(i)]);
  return out;
}
}  // namespace range_table_detail

// Columns of the table for the code that needs only one of them.
inline constexpr std::array<float, kRangeCount> kDisplayedRangeMeters =
    range_table_detail::Column<float>([](const RangeEntry& e) { return e.range_m; });
inline constexpr std::array<int, kRangeCount> kHeadRangeMeters =
    range_table_detail::Column<int>([](const RangeEntry& e) { return e.metres; });

inline constexpr int ClampRangeIndex(int index) {
  return index < 0 ? 0 : index >= kRangeCount ? kRangeCount - 1 : index;
}

inline const RangeEntry& RangeEntryOf(int range_index) {
  return kRangeTable[size_t(ClampRangeIndex(range_index))];
}

// The values of the current range index; the defaults are those of the initial index 5.
struct RangeState {
  int range_m = 30;  // whole metres
  float range = 30.0f;
  float metres_per_pixel = 0.6f / 10.0f;
  int max_offset_m = 120;
};

inline constexpr float kPulseScaleFactor = 1.0f;  // of the automatic pulse length
inline constexpr int kMaxPulseLengthUs = 2500;

// Pulse length in microseconds for a range: about 6 us per metre, rounded to tens, at most 2500.
int AutoPulseLength(float range_m);

// Sets RangeState from the current range index; in Head mode also limits RangeOffset and, with
// automatic pulse length on, sets the pulse length.
void ApplyRange(Program& program);

}  // namespace orvolt
