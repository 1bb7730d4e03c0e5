// NMEA 0183 input: joins received bytes into sentences and reads the position, speed and course
// out of GLL, GGA, RMC and VTG into the GpsFix. Pure functions over bytes and the fix; the serial
// port and the reader thread live in gps_reader.
//
// Line rules:
// - A sentence starts at '$' and ends at LF; a CR before the LF is dropped. Receivers and their
//   logs end lines both ways, so a bare LF ends a sentence as CR LF does.
// - A '$' inside a line starts a new sentence: a receiver that lost bytes runs the next sentence
//   into the cut-off one, and that one is dropped.
// - A line longer than the buffer is dropped whole.
// - A sentence whose checksum field is present must carry exactly two hex digits that match the
//   XOR of the characters between '$' and '*'; one without a '*' is taken (older receivers send
//   none).
//
// Example: "$GPGLL,1234.5678,N,04506.7089,W*XX" gives the texts ' 12.34.56780 N' and
// '045.06.70890 W'.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/gps_fix.h"

namespace orvolt {

inline constexpr size_t kNmeaLineCapacity = 1024;

class NmeaLineBuffer {
 public:
  // Takes one byte; returns the sentence (from '$' up to, without, the CR LF) when it ended one.
  // The view stays valid until the next Push.
  std::optional<std::string_view> Push(uint8_t byte);
  void Clear() { length_ = 0, overflow_ = false, in_sentence_ = false; }

 private:
  std::array<char, kNmeaLineCapacity> bytes_{};
  size_t length_ = 0;
  bool overflow_ = false;
  bool in_sentence_ = false;
};

bool NmeaChecksumAcceptable(std::string_view sentence);

// The four digit strings of a position and its hemisphere letters (0 when missing or not a
// letter).
struct NmeaPosition {
  std::array<char, 7> lat_whole{};  // at most 6 digits, NUL-terminated
  std::array<char, 12> lat_fraction{};
  std::array<char, 7> lon_whole{};
  std::array<char, 12> lon_fraction{};
  char lat_hemisphere = 0;
  char lon_hemisphere = 0;
  bool HemispheresValid() const {
    return (lat_hemisphere == 'N' || lat_hemisphere == 'S') && (lon_hemisphere == 'E' || lon_hemisphere == 'W');
  }
};

// The field rules of each sentence type; the sentence is the text from '$', without CR LF.
NmeaPosition ParseGll(std::string_view sentence);
NmeaPosition ParseGga(std::string_view sentence);
// RMC gives the position and, through speed and course, the two decimal fields after it.
NmeaPosition ParseRmc(std::string_view sentence, float& speed_knots, float& course_deg);

struct NmeaVelocity {
  std::optional<float> course_deg;
  std::optional<float> speed_knots;
};
NmeaVelocity ParseVtg(std::string_view sentence);

// Writes the digits into the fixed-layout texts; positions of missing leading digits keep what
// they held, and digits beyond the text's room are dropped from the left.
void ComposeGpsTexts(const NmeaPosition& position, std::array<char, kGpsTextLength>& latitude,
                     std::array<char, kGpsTextLength>& longitude);

// What one sentence did to the fix, so the caller can update the track and the readouts.
struct NmeaUpdate {
  bool position_sentence = false;  // of the chosen type: resets the no-data counter
  bool position_composed = false;  // hemispheres valid and the fix valid: texts written
  bool speed_course = false;       // RMC or VTG speed and course taken
};

// Applies one sentence with the chosen position type (0 GLL, 1 GGA, 2 RMC), taking the fix's copy
// lock around every write.
NmeaUpdate ApplyNmeaSentence(GpsFix& fix, std::string_view sentence, int heading_type);

}  // namespace orvolt
