/*
 * Turns received bytes into sentences and sentences into changes of the GpsFix. NmeaLineBuffer
 * yields a finished line, and ApplyNmeaSentence checks it and picks a parser by the chosen
 * position type. The parsers walk the fields with a Scanner, or by field number for VTG, and
 * return digit strings or numbers without touching the fix. ApplyNmeaSentence then writes the
 * results under the copy lock, with ComposeGpsTexts laying the digits out in the fixed-width
 * texts.
 */
#include "navigation/nmea.h"

#include <cctype>

#include "platform/decimal_text.h"

namespace orvolt {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Walks a sentence; reading past its end gives NUL, so a cut-off sentence never reads beyond it.
struct Scanner {
  std::string_view text;
  size_t at = 0;
  char Peek() const { return at < text.size() ? text[at] : '\0'; }
  char Take() { return at < text.size() ? text[at++] : '\0'; }
  bool AtEnd() const { return at >= text.size(); }
  void SkipPastComma() {
    // Take consumes the comma too, so the scanner stands on the first character of the next field.
    while (!AtEnd() && Take() != ',') {
    }
  }
};

// Collects the digits of a field up to its end character (taken), skipping every other byte, for
// at most max_chars bytes. Returns the character that ended it, or 0 when the limit or the end
// of the sentence came first.
template <size_t N>
char ScanDigits(Scanner& s, std::array<char, N>& out, size_t max_chars, char end1, char end2 = '\0') {
  size_t n = 0;
  // The limit counts every byte taken, the end character included. With a limit of 6, "04506." is
  // read whole, while six digits before the '.' leave it for the next scan, which skips it as a
  // non-digit.
  for (size_t i = 0; i < max_chars && !s.AtEnd(); ++i) {
    const char c = s.Take();
    if (c == end1 || (end2 != '\0' && c == end2)) {
      out[n] = '\0';
      return c;
    }
    // One place stays free for the closing NUL; further digits are consumed but not kept.
    if (IsDigit(c) && n + 1 < N) out[n++] = c;
  }
  out[n] = '\0';
  return '\0';
}

// Latitude or longitude as GLL and RMC write it: whole part to '.', fraction to ',', then the
// hemisphere character right after that comma.
template <size_t W, size_t F>
char ScanCoordinate(Scanner& s, std::array<char, W>& whole, std::array<char, F>& fraction) {
  ScanDigits(s, whole, 6, '.');
  ScanDigits(s, fraction, 11, ',');
  const char hemisphere = s.Peek();
  // Takes the letter and its comma. If the hemisphere is empty, the scanner already stands on the
  // comma and only that is taken, so the next field still lines up.
  s.SkipPastComma();
  return hemisphere;
}

// GGA's form: the whole part may end at ',' (an empty field), the fraction is read only after a
// '.', and only a letter counts as hemisphere.
template <size_t W, size_t F>
char ScanGgaCoordinate(Scanner& s, std::array<char, W>& whole, std::array<char, F>& fraction) {
  // An empty field ends at ',' and its fraction is never scanned, so it has to read as an empty
  // string here.
  fraction[0] = '\0';
  if (ScanDigits(s, whole, 6, '.', ',') == '.') ScanDigits(s, fraction, 11, ',');
  char hemisphere = 0;
  if (IsLetter(s.Peek())) hemisphere = s.Take();
  if (s.Peek() == ',') s.Take();
  return hemisphere;
}

// Digits and '.' up to ',' (at most 12 bytes); a letter starts the collection again.
float ScanDecimal(Scanner& s) {
  std::array<char, 13> text{};
  size_t n = 0;
  for (size_t i = 0; i < 12 && !s.AtEnd(); ++i) {
    const char c = s.Take();
    if (c == ',') break;
    // Only what follows the last letter counts: "5K7.2" gives 7.2.
    if (IsLetter(c)) n = 0;
    if ((IsDigit(c) || c == '.') && n + 1 < text.size()) text[n++] = c;
  }
  return ToSingle(ParseLeadingDouble(std::string_view(text.data(), n)));
}

// Field k of the sentence (0 = the address field), without the checksum.
std::string_view Field(std::string_view sentence, int k) {
  const size_t star = sentence.find('*');
  // Cutting at '*' keeps the checksum out of the last field.
  if (star != std::string_view::npos) sentence = sentence.substr(0, star);
  size_t begin = 0;
  for (int i = 0; i < k; ++i) {
    const size_t comma = sentence.find(',', begin);
    // A sentence with too few fields gives an empty view, which the callers treat like an empty
    // field.
    if (comma == std::string_view::npos) return {};
    begin = comma + 1;
  }
  const size_t end = sentence.find(',', begin);
  return sentence.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// An empty field or one with another character, such as a sign, gives no value rather than 0, so
// the caller can keep the number it had.
std::optional<float> DecimalField(std::string_view field) {
  if (field.empty()) return std::nullopt;
  for (const char c : field)
    if (!IsDigit(c) && c != '.') return std::nullopt;
  return ToSingle(ParseLeadingDouble(field));
}

// Right-aligns the whole-part digits: the last two become the minutes at 4..5, the ones before
// them the degrees ending at degrees_end.
void PlaceWhole(std::array<char, kGpsTextLength>& text, const char* digits, int degrees_first, int degrees_end) {
  // The digits must be NUL-terminated. For the longitude "04506", '6' and '0' go to 5 and 4, then
  // pos jumps over the '.' at 3 to degrees_end and '5', '4', '0' go to 2, 1 and 0. For the
  // latitude "01234" the leading '0' would land at 0, before degrees_first, and is dropped.
  int n = 0;
  while (digits[n] != '\0') ++n;
  int pos = 5;
  for (int i = n - 1; i >= 0; --i) {
    if (pos == 3) pos = degrees_end;
    if (pos < degrees_first) break;
    text[size_t(pos--)] = digits[i];
  }
}

void PlaceFraction(std::array<char, kGpsTextLength>& text, const char* digits) {
  // Zeros go in first so that a short fraction is padded on the right: "5678" becomes "56780".
  // Digits after the fifth are cut off, not rounded.
  for (int i = 0; i < 5; ++i) text[size_t(7 + i)] = '0';
  for (int i = 0; i < 5 && digits[i] != '\0'; ++i) text[size_t(7 + i)] = digits[i];
}

}  // namespace

std::optional<std::string_view> NmeaLineBuffer::Push(uint8_t byte) {
  const char c = char(byte);
  // The '$' itself falls through and is stored as the first byte of the new sentence.
  if (c == '$') {
    length_ = 0;
    overflow_ = false;
    in_sentence_ = true;
  }
  // Tested before the capacity, so a line that exactly fills the buffer can still end.
  if (c == '\n') {
    const bool take = in_sentence_ && !overflow_;
    // Clear resets the length but leaves the bytes, so the length is saved first and the returned
    // view still reads the old line until the next Push overwrites it.
    size_t n = length_;
    Clear();
    if (!take) return std::nullopt;
    if (n > 0 && bytes_[n - 1] == '\r') --n;
    return std::string_view(bytes_.data(), n);
  }
  if (length_ == bytes_.size()) {
    // The flag lasts until the next LF or '$', so the rest of an overlong line cannot pass as a
    // sentence.
    overflow_ = true;
    return std::nullopt;
  }
  bytes_[length_++] = c;
  return std::nullopt;
}

bool NmeaChecksumAcceptable(std::string_view sentence) {
  if (sentence.empty() || sentence[0] != '$') return false;
  const size_t star = sentence.find('*');
  if (star == std::string_view::npos) return true;
  // The exact length guarantees that both digits exist before they are read, and refuses trailing
  // characters.
  if (sentence.size() != star + 3) return false;
  const int high = HexValue(sentence[star + 1]);
  const int low = HexValue(sentence[star + 2]);
  if (high < 0 || low < 0) return false;
  uint8_t sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= uint8_t(sentence[i]);
  return sum == uint8_t(high * 16 + low);
}

NmeaPosition ParseGll(std::string_view sentence) {
  NmeaPosition p;
  Scanner s{sentence};
  // Skips the address field, so the scan starts at the latitude.
  s.SkipPastComma();
  p.lat_hemisphere = ScanCoordinate(s, p.lat_whole, p.lat_fraction);
  p.lon_hemisphere = ScanCoordinate(s, p.lon_whole, p.lon_fraction);
  return p;
}

NmeaPosition ParseGga(std::string_view sentence) {
  NmeaPosition p;
  Scanner s{sentence};
  s.SkipPastComma();
  // The time is scanned only to get past its field; its digits are dropped.
  std::array<char, 13> time{};
  ScanDigits(s, time, 12, ',');
  p.lat_hemisphere = ScanGgaCoordinate(s, p.lat_whole, p.lat_fraction);
  p.lon_hemisphere = ScanGgaCoordinate(s, p.lon_whole, p.lon_fraction);
  return p;
}

NmeaPosition ParseRmc(std::string_view sentence, float& speed_knots, float& course_deg) {
  NmeaPosition p;
  Scanner s{sentence};
  s.SkipPastComma();
  std::array<char, 13> time{};
  ScanDigits(s, time, 12, ',');
  s.SkipPastComma();  // the status: 'V' still gives a position
  p.lat_hemisphere = ScanCoordinate(s, p.lat_whole, p.lat_fraction);
  p.lon_hemisphere = ScanCoordinate(s, p.lon_whole, p.lon_fraction);
  speed_knots = ScanDecimal(s);
  course_deg = ScanDecimal(s);
  return p;
}

NmeaVelocity ParseVtg(std::string_view sentence) {
  NmeaVelocity v;
  // A number counts only if the field after it carries the expected unit letter, T for the true
  // course and N for knots. Otherwise that value stays empty.
  if (Field(sentence, 2).substr(0, 1) == "T") v.course_deg = DecimalField(Field(sentence, 1));
  if (Field(sentence, 6).substr(0, 1) == "N") v.speed_knots = DecimalField(Field(sentence, 5));
  return v;
}

void ComposeGpsTexts(const NmeaPosition& position, std::array<char, kGpsTextLength>& latitude,
                     std::array<char, kGpsTextLength>& longitude) {
  // The latitude has two degree digits, at 1 and 2, and a blank at 0; the longitude uses 0 to 2.
  // Both texts then share the places of minutes, fraction and letter.
  PlaceWhole(latitude, position.lat_whole.data(), 1, 2);
  PlaceWhole(longitude, position.lon_whole.data(), 0, 2);
  latitude[0] = ' ';
  for (auto* text : {&latitude, &longitude}) {
    (*text)[3] = '.';
    (*text)[6] = '.';
    (*text)[12] = ' ';
  }
  PlaceFraction(latitude, position.lat_fraction.data());
  PlaceFraction(longitude, position.lon_fraction.data());
  latitude[13] = position.lat_hemisphere;
  longitude[13] = position.lon_hemisphere;
}

NmeaUpdate ApplyNmeaSentence(GpsFix& fix, std::string_view sentence, int heading_type) {
  NmeaUpdate update;
  if (sentence.size() < 6 || sentence[0] != '$' || !NmeaChecksumAcceptable(sentence)) return update;
  // The two characters after '$' name the talker and are not compared, so GPGLL and GNGLL are both
  // taken as GLL. The length check above makes sure that three type characters exist.
  const std::string_view type = sentence.substr(3, 3);
  static constexpr std::string_view kPositionTypes[] = {"GLL", "GGA", "RMC"};
  if (heading_type >= 0 && heading_type <= 2 && type == kPositionTypes[heading_type]) {
    update.position_sentence = true;
    // The count restarts even if the sentence turns out to hold no usable position.
    fix.no_data_count = 0;
    float speed = 0.0f, course = 0.0f;
    const NmeaPosition p = heading_type == 0   ? ParseGll(sentence)
                           : heading_type == 1 ? ParseGga(sentence)
                                               : ParseRmc(sentence, speed, course);
    GpsCopyLock lock(fix);
    // RMC speed and course are taken whether or not the hemispheres are valid.
    if (heading_type == 2) {
      fix.speed_knots = speed;
      fix.course_deg = course;
      update.speed_course = true;
    }
    if (p.HemispheresValid()) {
      fix.valid = true;
      fix.latitude_hemisphere = p.lat_hemisphere;
      fix.longitude_hemisphere = p.lon_hemisphere;
      ComposeGpsTexts(p, fix.latitude, fix.longitude);
      update.position_composed = true;
    }
  } else if (heading_type != 2 && type == "VTG") {
    const NmeaVelocity v = ParseVtg(sentence);
    GpsCopyLock lock(fix);
    if (v.course_deg) fix.course_deg = *v.course_deg;
    if (v.speed_knots) fix.speed_knots = *v.speed_knots;
    // Both values together make the fix valid even without a position.
    if (v.course_deg && v.speed_knots) fix.valid = true;
    update.speed_course = true;
  }
  return update;
}

}  // namespace orvolt
