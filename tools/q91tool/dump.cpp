// q91tool dump: every header field of each record, as playback reads it, as text or JSON.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/head_protocol.h"
#include "args.h"
#include "platform/byte_order.h"
#include "q91tool.h"

namespace q91tool {

namespace {

constexpr const char* kDumpUsage =
    "usage: q91tool dump FILE.Q91 [--json] [--records A-B]\n"
    "Prints every decoded header field of each record (values as playback reads them; absent\n"
    "fields are null) and the ping header of its ping buffer. --records limits the output to the\n"
    "records numbered A..B (from 0; 'A-' runs to the end, 'A' is one record).\n"
    "Exit status: 0, 1 when the file has a record or frame whose stated size is out of limits\n"
    "(reported with its offset) or the file is not a readable .Q91 file with a valid record (named\n"
    "with the reason on standard error), 2 for a usage error.\n";

// One name and value ready to print. Fields builds these by position, so the order of the members
// matters.
struct Field {
  std::string name;
  std::string value;  // already rendered; empty with is_null for an absent field
  bool is_string = false;
  bool is_null = false;
};

// Collects the fields of one record in the order they are added, which is also the order of both
// output forms. Values are rendered to text at once; only strings still need quoting, which
// differs between text and JSON.
class Fields {
 public:
  void Int(const char* name, long v) { fields_.push_back({name, std::to_string(v)}); }
  void Real(const char* name, double v, const char* format = "%.1f") {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    fields_.push_back({name, text});
  }
  void Text(const char* name, std::string v) { fields_.push_back({name, std::move(v), true}); }
  void Bool(const char* name, bool v) { fields_.push_back({name, v ? "true" : "false"}); }
  // An absent field is still added, so that records keep the same set of names.
  void Null(const char* name) { fields_.push_back({name, "", false, true}); }
  const std::vector<Field>& All() const { return fields_; }

 private:
  std::vector<Field> fields_;
};

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Fixed-size text fields up to their first zero byte.
template <size_t N>
std::string FieldText(const std::array<char, N>& text) {
  // The bounded length matters: a field filled to its end has no zero byte, and all N characters
  // are taken.
  return std::string(text.data(), strnlen(text.data(), N));
}

// Lists a record from two sources: h holds the stored header fields and r the values playback
// makes of them. Where presence is known separately, an absent value is written as null rather
// than as a number that looks real.
void Describe(const WalkedRecord& w, Fields& f) {
  const orvolt::RecordHead& h = w.record->head;
  const orvolt::RecordReading r = orvolt::InterpretRecordHead(h);
  // Points just past the record head; it is read only after the size check further down.
  const uint8_t* ping = w.record->bytes.data() + orvolt::kRecordHeadSize;
  f.Int("index", w.index);
  f.Int("offset", long(w.read->record_offset));
  if (w.read->frame_present)
    f.Int("frame_size", long(w.read->frame_size));
  else
    f.Null("frame_size");
  f.Text("magic", std::string(reinterpret_cast<const char*>(h.magic.data()), 3));
  f.Int("size_code", h.size_code);
  f.Int("record_size", h.record_size);
  f.Int("ping_buffer_size", h.ping_buffer_size);
  f.Text("date", FieldText(r.date_text));
  f.Text("time", FieldText(h.time_text));
  f.Text("hundredths", std::string(h.hundredths.data(), 3));
  const auto& m = h.frame_marker;
  // The top bit of the first byte says the marker is set; the other 31 bits are the number, high
  // byte first. 80 01 02 03 gives 66051, and without the top bit the result is 0.
  f.Int("frame_marker",
        (m[0] & 0x80) ? long((uint32_t(m[0] & 0x7F) << 24) | (m[1] << 16) | (m[2] << 8) | m[3]) : 0);
  f.Int("xdcr", r.xdcr);
  // A negative mode means there is none.
  if (r.display_mode >= 0)
    f.Int("display_mode", r.display_mode);
  else
    f.Null("display_mode");
  f.Int("gain", r.start_gain);
  if (r.tilt_present)
    f.Int("tilt", r.tilt_deg);
  else
    f.Null("tilt");
  f.Int("range_offset", r.range_offset);
  f.Int("model_coefficient", r.model_coefficient);
  f.Int("pulse", r.pulse_length_us);
  if (r.sound_velocity_present)
    f.Real("sound_velocity", double(r.sound_velocity));
  else
    f.Null("sound_velocity");
  // One flag covers all four navigation values, so they are present or null together.
  if (r.navigation_present) {
    f.Text("lat", std::string(h.latitude.data(), h.latitude.size()));
    f.Text("lon", std::string(h.longitude.data(), h.longitude.size()));
    f.Real("speed", double(r.speed_knots));
    f.Real("course", double(r.course_deg));
  } else {
    for (const char* name : {"lat", "lon", "speed", "course"}) f.Null(name);
  }
  f.Int("frequency", r.frequency_khz);
  if (h.pitch_present)
    f.Real("pitch", double(r.pitch_deg));
  else
    f.Null("pitch");
  if (h.roll_present)
    f.Real("roll", double(r.roll_deg));
  else
    f.Null("roll");
  if (r.heading_present)
    f.Real("heading", double(r.heading_deg));
  else
    f.Null("heading");
  f.Int("ping_period", r.ping_period_ms);
  f.Int("display_gain", r.display_gain);
  // The place of this value depends on the ping buffer's size. Nine significant digits are enough
  // to get the same float back from the text.
  f.Real("sonar_depth",
         double(orvolt::LoadLEFloat(w.record->bytes.data() + orvolt::SonarDepthOffset(h.ping_buffer_size))),
         "%.9g");
  // A buffer shorter than the ping header has no bytes to decode at these places, so all five
  // names are written as null.
  if (h.ping_buffer_size >= orvolt::kPingHeaderSize) {
    char type[8];
    std::snprintf(type, sizeof type, "%02X", ping[1]);
    f.Text("type", type);
    f.Int("head_range", orvolt::DecodeRangeCode(ping[7]));
    f.Int("model_code", ping[8]);
    f.Int("variant", ping[9]);
    // Only the low four bits hold the number: 0x23 gives 3.
    f.Int("sub_packet", ping[5] & 0x0F);
  } else {
    for (const char* name : {"type", "head_range", "model_code", "variant", "sub_packet"}) f.Null(name);
  }
  f.Bool("ping_valid", w.ping_problem == nullptr);
  if (w.ping_problem)
    f.Text("ping_problem", w.ping_problem);
  else
    f.Null("ping_problem");
}

// "5" gives 5..5, "5-9" gives 5..9 and "5-" runs from 5 to a bound of 2^40. "-5" is refused
// because the text before the dash is empty. On failure first may already be changed, so the
// caller must not go on with it.
bool ParseRecords(const std::string& text, long& first, long& last) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return ParseInt(text, 0, 1L << 40, first) && (last = first, true);
  if (!ParseInt(text.substr(0, dash), 0, 1L << 40, first)) return false;
  const std::string tail = text.substr(dash + 1);
  if (tail.empty()) {
    last = 1L << 40;
    return true;
  }
  // The lower limit is first, which refuses a reversed range such as "9-5".
  return ParseInt(tail, first, 1L << 40, last);
}

}  // namespace

int Dump(int argc, char** argv) {
  const Args args(argc, argv, {"help", "json"});
  if (args.Has("help")) return Usage(kDumpUsage, 0);
  if (const std::string problem = args.UsageProblem({"help", "json", "records"}); !problem.empty())
    return UsageError("dump", problem);
  if (args.Positional().size() != 1) return UsageError("dump", "one FILE.Q91 is needed");
  const std::string path = args.Positional()[0];
  const bool json = args.Has("json");
  // Without --records the range covers the file from record 0.
  long first = 0, last = 1L << 40;
  if (const auto range = args.Get("records"); range && !ParseRecords(*range, first, last))
    return UsageError("dump", "--records wants A-B, A- or A, not '" + *range + "'");
  // Comes before the first output, so a refused file leaves standard output empty, without a
  // half-open JSON array.
  if (!CheckInput("dump", path).empty()) return 1;

  // Becomes true with the first record printed and decides the separators: a comma in JSON, a
  // blank line in text.
  bool any = false;
  if (json) std::printf("[");
  // The callback returns true to go on, also for records before the range, and false once past its
  // end, so the rest of a long file need not be read.
  const WalkEnd end = WalkRecords(path, [&](const WalkedRecord& w) {
    if (w.index < first) return true;
    if (w.index > last) return false;
    Fields f;
    Describe(w, f);
    if (json) {
      // The comma is written before a record, not after it, since it is not known yet whether
      // another one follows.
      std::printf("%s\n  {", any ? "," : "");
      const char* sep = "";
      for (const Field& field : f.All()) {
        const std::string value = field.is_null     ? "null"
                                  : field.is_string ? JsonString(field.value)
                                                    : field.value;
        std::printf("%s\"%s\": %s", sep, field.name.c_str(), value.c_str());
        sep = ", ";
      }
      std::printf("}");
    } else {
      std::printf("%s", any ? "\n" : "");
      // The quoted string in this call is a temporary; it lives until printf returns, so its c_str
      // is valid there but must not be kept.
      for (const Field& field : f.All())
        std::printf("%-18s %s\n", field.name.c_str(),
                    field.is_null     ? "-"
                    : field.is_string ? ("'" + field.value + "'").c_str()
                                      : field.value.c_str());
    }
    any = true;
    return true;
  });
  // When no record was in range this closes the bracket directly, and "[]" is still valid JSON.
  if (json) std::printf("%s]\n", any ? "\n" : "");
  // The damage was named by the input check.
  const bool bad = end.status == orvolt::ReadStatus::BadRecord || end.status == orvolt::ReadStatus::BadFrame;
  // A range that matches no record is not an error: a readable file without bad sizes still exits
  // 0.
  return end.opened && !bad ? 0 : 1;
}

}  // namespace q91tool
