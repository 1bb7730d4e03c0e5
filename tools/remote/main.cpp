// orvolt-remote: operates the program from another computer by external control datagrams, and
// watches the output datagrams it sends every ping.
//
// The program sends its output to IPAddress_Output1:RemotePort_Output1 from a socket whose port
// the system chose, and takes commands only from IPAddress_Output1, sent to that socket. So the
// controller binds to that address and port (--listen, --port), learns the program's port from
// the first output datagram that arrives, and sends its command back from the same socket.
#include <poll.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "beamforming/network_output.h"
#include "imaging/range_table.h"
#include "model/output_record.h"
#include "model/settings.h"
#include "platform/program_options.h"
#include "platform/udp_socket.h"
#include "ui/external_control.h"

namespace {

using orvolt::UdpAddress;
namespace control = orvolt::control;

// Help() appends one line per field straight after this text, so the sentence introducing the
// fields has to stay last.
constexpr const char* kUsage =
    "Usage: orvolt-remote [OPTIONS] [FIELD=VALUE ...]\n"
    "Sends one external control datagram with the fields given (every other field is sent as 0xFF,\n"
    "which the program ignores, so only the named settings change), and with --watch prints the\n"
    "output datagrams as they arrive.\n"
    "  --listen ADDR   local address to send and receive on: the program's IPAddress_Output1, the\n"
    "                  only sender it takes commands from (default 0.0.0.0)\n"
    "  --port N        local port: the program's RemotePort_Output1 (default 4040)\n"
    "  --to ADDR       the program's address; output datagrams from elsewhere are ignored\n"
    "  --to-port N     the port of the program's output socket, when known; otherwise the command\n"
    "                  goes to the source port of the first output datagram\n"
    "  --watch         print every output datagram (kind, time, ping counter, range, beams)\n"
    "  --count N       with --watch: stop after N datagrams\n"
    "  --timeout S     give up after S seconds without an output datagram (default 5; 0 waits\n"
    "                  for ever)\n"
    "  --dump          print the datagram's first 29 bytes in hex and send nothing\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "A usage error names the argument and exits 2; a socket that cannot be made or bound, a send\n"
    "that fails or a wait that times out exits 1 with the reason.\n"
    "Fields (valid values; the program ignores a field outside them, or equal to its setting):\n";

// A word accepted on the command line and the value sent for it; scale and bias are not applied to
// it.
struct Choice {
  const char* name;
  int value;
};

// One named field: where it goes and how its text becomes the byte (or 16-bit) value.
struct Field {
  const char* name;
  // Index of the value's byte in the datagram, or of its high byte when word is set.
  int offset;
  bool word;
  const char* help;
  // A pair with low above high, such as 0 and -1, accepts no numbers, which leaves the choices as
  // the only valid texts.
  int low, high;  // the numeric values accepted, before scale and bias
  // Used only for values read as whole numbers. Tilt has a bias of 180, so -30 is sent as 150 and
  // 30 as 210, which keeps negative angles within an unsigned byte.
  int scale = 1;  // value sent = value x scale + bias (sound velocity in 0.1 m/s)
  int bias = 0;
  // Tried before any number, so "30" for sector is found as a name and sends 0, not 30.
  std::vector<Choice> choices{};  // names accepted in place of numbers
};

// Built on the first call and kept for the whole run, so main can hold a pointer to an entry.
// Range and range-index share one byte of the datagram; when both are given, the later argument
// wins.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"control", control::kControl, false, "0..255, default 1: bit 0 on keeps external control on", 0, 255},
      {"range", control::kRangeIndex, false,
       "5 10 20 30 40 50 60 80 100 (metres, whatever the Units); Head mode only", 0, 0},
      {"range-index", control::kRangeIndex, false, "2..10, the same as an index into the range table", 2, 10},
      {"gain", control::kGain, false, "0..20 dB; Head mode only", 0, 20},
      {"display-gain", control::kDisplayGain, false, "1..100 %", 1, 100},
      {"gain-eq", control::kGainEqualization, false, "off on", 0, 1, 1, 0, {{"off", 0}, {"on", 1}}},
      {"sector",
       control::kSectorSize,
       false,
       "30 60 90 120 (degrees)",
       0,
       -1,
       1,
       0,
       {{"30", 0}, {"60", 1}, {"90", 2}, {"120", 3}}},
      {"beamwidth",
       control::kBeamwidth,
       false,
       "wide normal narrow narrow-mixed",
       0,
       -1,
       1,
       0,
       {{"wide", 0}, {"normal", 1}, {"narrow", 2}, {"narrow-mixed", 3}}},
      {"beams",
       control::kBeams,
       false,
       "480 240 120 (120 whenever beam output is on)",
       0,
       -1,
       1,
       0,
       {{"480", 0}, {"240", 1}, {"120", 2}}},
      {"averaging", control::kAveraging, false, "off, or 2..10 shots", 2, 10, 1, 0, {{"off", 0}}},
      {"persistence", control::kPersistence, true, "0..600 s; not in Profile mode", 0, 600},
      {"sound-velocity", control::kSoundVelocity, true, "1400.0..1600.0 m/s", 14000, 16000, 1, 0},
      {"mode",
       control::kDisplayMode,
       false,
       "sector linear perspective profile beam-test",
       0,
       -1,
       1,
       0,
       {{"sector", 0}, {"linear", 1}, {"perspective", 2}, {"profile", 3}, {"beam-test", 4}}},
      {"output", control::kOutputType, false, "q9p q9b", 0, -1, 1, 0, {{"q9p", 0}, {"q9b", 1}}},
      {"detection",
       control::kDetection,
       false,
       "off on (profile point detection)",
       0,
       1,
       1,
       0,
       {{"off", 0}, {"on", 1}}},
      {"min-range", control::kMinRange, false, "0..100 m (0 sets 0.5 m)", 0, 100},
      {"threshold", control::kThreshold, false, "10..90 % (profile detection threshold)", 10, 90},
      {"xdcr", control::kXdcr, false, "down up", 0, -1, 1, 0, {{"down", 0}, {"up", 1}}},
      {"tilt", control::kTilt, false, "-30..30 degrees (profile tilt angle)", -30, 30, 1, 180},
      {"tilt-steering", control::kTiltSteering, false, "off on", 0, 1, 1, 0, {{"off", 0}, {"on", 1}}},
      {"units",
       control::kUnits,
       false,
       "meters feet yards",
       0,
       -1,
       1,
       0,
       {{"meters", 0}, {"feet", 1}, {"yards", 2}}},
      {"record",
       control::kRecord,
       false,
       "stop start (automatic date-time name); Head mode only",
       0,
       -1,
       1,
       0,
       {{"stop", 0}, {"start", 1}}},
  };
  return fields;
}

// Gives back exit status 1, so a caller can report and leave in one return statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "orvolt-remote: %s\n", message.c_str());
  return 1;
}

int BadUsage(const std::string& message) {
  return orvolt::UsageError("orvolt-remote", message);
}

// Takes the text only when strtol used all of it: "12x" stops at the x and is refused, and a
// number too big for long sets errno. That is why errno is cleared first. On failure out keeps its
// old value, so defaults survive.
bool WholeNumber(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high) return false;
  out = v;
  return true;
}

bool Decimal(const std::string& text, double low, double high, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Written as a negated in-range test so that NaN, which fails every comparison, is refused along
  // with infinities and values outside the limits.
  if (text.empty() || *end != '\0' || !(v >= low && v <= high)) return false;
  out = v;
  return true;
}

// The value of one field as sent, or none when the text is not one of its valid values.
std::optional<int> FieldValue(const Field& field, const std::string& text) {
  // Names come first because they can look like numbers. A field that has both, such as averaging,
  // falls through to the numeric check when no name matches.
  for (const Choice& c : field.choices)
    if (text == c.name) return c.value;
  // Range and range-index have the same offset, so the name has to decide which of them reads its
  // text as metres.
  if (field.offset == control::kRangeIndex && std::string(field.name) == "range") {
    double metres = 0;
    if (!Decimal(text, 0.0, 1000.0, metres)) return std::nullopt;
    const orvolt::HeadLimits limits;
    // Looks for the table entry equal to the metres given and sends its index. The comparison is
    // exact, so a range between two entries is refused and not rounded to the nearer one.
    for (int i = limits.min_range_index; i <= limits.max_range_index; ++i)
      if (double(orvolt::kDisplayedRangeMeters[size_t(i)]) == metres) return i;
    return std::nullopt;
  }
  if (field.offset == control::kSoundVelocity) {
    double velocity = 0;
    if (!Decimal(text, 1400.0, 1600.0, velocity)) return std::nullopt;
    // Sent in tenths of a metre per second: 1500 becomes 15000. Rounding matters because a decimal
    // such as 1482.3 has no exact binary form, and cutting off the product could land one tenth
    // too low.
    return int(std::lround(velocity * 10.0));
  }
  long v = 0;
  // The low > high test refuses fields that take names only, whatever the number. For the others
  // the limits apply to the number as typed, before scale and bias.
  if (field.low > field.high || !WholeNumber(text, field.low, field.high, v)) return std::nullopt;
  return int(v) * field.scale + field.bias;
}

std::string Help() {
  std::string help = kUsage;
  for (const Field& f : Fields()) {
    char line[160];
    // snprintf cuts a line that is too long for the buffer, newline included, so field help texts
    // need to stay well under 140 characters.
    std::snprintf(line, sizeof line, "  %-15s %s\n", f.name, f.help);
    help += line;
  }
  help +=
      "Example: orvolt-remote --listen 127.0.0.3 --port 4040 --watch --count 5 range=30 gain=12 "
      "mode=sector\n";
  return help;
}

// Takes the address with its first part in the top byte: 0x7F000003 prints as 127.0.0.3.
std::string Dotted(uint32_t ip) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
  return text;
}

// One line per output datagram: the record's kind, its time with hundredths, the ping counter,
// the range in metres, beams and samples.
void PrintOutput(const uint8_t* d, long n) {
  // Status datagrams are recognised by their first three bytes before the record parser sees them.
  // The length test comes first so that memcmp does not read beyond a very short datagram.
  if (n >= 3 && std::memcmp(d, "Q9Z", 3) == 0) {
    std::printf("Q9Z %ld bytes (status)\n", n);
  } else if (const auto record = orvolt::ParseOutputRecord(std::span<const uint8_t>(d, size_t(n)))) {
    // Zero-filled, so the text ends after the copied characters; the hundredths go in at index 8,
    // right behind hh:mm:ss.
    char time[13] = {};
    std::memcpy(time, record->time.data(), record->time.size());
    std::memcpy(time + 8, record->hundredths.data(), record->hundredths.size());
    // The time comes from the network, so bytes outside printable ASCII become '?' and cannot
    // disturb the terminal. NULs stay, as they end the text.
    for (char& c : time)
      if (c != 0 && (c < 0x20 || c > 0x7E)) c = '?';
    std::printf("Q9%c %ld bytes time %s ping %u range %d m beams %d samples %d sector %d\n", record->kind, n,
                time, record->ping_counter, record->range_m, record->nbeams, record->nsamp,
                record->sector_deg);
  } else {
    std::printf("? %ld bytes\n", n);
  }
  // Output to a pipe or file is buffered in blocks; flushing makes each line visible as its
  // datagram arrives.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered =
          orvolt::AnswerHelpOrVersion(std::span(argv + 1, size_t(argc - 1)), "orvolt-remote", Help()))
    return *answered;
  std::string listen = "0.0.0.0", to;
  long port = 4040, to_port = -1, count = -1;
  double timeout_s = 5.0;
  bool watch = false, dump = false;
  std::array<uint8_t, orvolt::kControlBufferSize> datagram;
  // Unused bytes 0; every field 0xFF (left alone) until named.
  datagram.fill(0);
  for (int i = control::kRangeIndex; i < control::kUsedSize; ++i) datagram[size_t(i)] = control::kLeaveAlone;
  // Overrides the fill for this byte, since bit 0 keeps external control on. A control=VALUE
  // argument can still replace it.
  datagram[control::kControl] = 1;
  bool any_field = false;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options that take a value test this before reading argv[++i]. One that comes last matches
    // none of those branches and ends at the "needs a value" message further down.
    const bool has_value = i + 1 < argc;
    if (a == "-h") {
      std::fputs(Help().c_str(), stdout);
      return 0;
    } else if (a == "--listen" && has_value) {
      listen = argv[++i];
    } else if (a == "--port" && has_value) {
      if (!WholeNumber(argv[++i], 0, 65535, port)) return BadUsage("--port wants 0..65535");
    } else if (a == "--to" && has_value) {
      to = argv[++i];
    } else if (a == "--to-port" && has_value) {
      if (!WholeNumber(argv[++i], 1, 65535, to_port)) return BadUsage("--to-port wants 1..65535");
    } else if (a == "--count" && has_value) {
      if (!WholeNumber(argv[++i], 1, 1000000000, count))
        return BadUsage("--count wants a whole number from 1");
    } else if (a == "--timeout" && has_value) {
      if (!Decimal(argv[++i], 0.0, 86400.0, timeout_s))
        return BadUsage("--timeout wants seconds in 0..86400");
    } else if (a == "--watch") {
      watch = true;
    } else if (a == "--dump") {
      // Only noted here, so fields named after --dump still get into the bytes printed.
      dump = true;
    } else if (const size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) != 0) {
      // Splits at the first '=', so anything after it, further '=' signs included, belongs to the
      // value. Arguments that begin with "--" do not come here, which makes --port=4040 an unknown
      // option.
      const std::string name = a.substr(0, eq), text = a.substr(eq + 1);
      const Field* field = nullptr;
      for (const Field& f : Fields())
        if (name == f.name) field = &f;
      if (field == nullptr) return BadUsage("unknown field " + name);
      const auto value = FieldValue(*field, text);
      if (!value) return BadUsage(name + " wants " + field->help);
      // Two-byte values go high byte first: a sound velocity of 15000 is 0x3A98 and is stored as
      // 3A, then 98. Both bytes must be written, or the other would keep its 0xFF and spoil the
      // value.
      if (field->word) {
        datagram[size_t(field->offset)] = uint8_t(*value >> 8);
        datagram[size_t(field->offset) + 1] = uint8_t(*value);
      } else {
        datagram[size_t(field->offset)] = uint8_t(*value);
      }
      any_field = true;
    } else if (!has_value && (a == "--listen" || a == "--port" || a == "--to" || a == "--to-port" ||
                              a == "--count" || a == "--timeout")) {
      return BadUsage(a + " needs a value");
    } else {
      return BadUsage((a.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + a);
    }
  }

  // Comes before the address checks and the socket, so a dump needs neither valid addresses nor a
  // free port.
  if (dump) {
    for (int i = 0; i < control::kUsedSize; ++i)
      std::printf("%02X%s", datagram[size_t(i)], i + 1 < control::kUsedSize ? " " : "\n");
    return 0;
  }
  if (!any_field && !watch) return BadUsage("nothing to send and nothing to watch");
  const auto local = orvolt::ParseIPv4(listen, uint16_t(port));
  if (!local) return BadUsage("--listen wants a dotted IPv4 address");
  std::optional<UdpAddress> program;
  if (!to.empty()) {
    // Port 0 stands for "not known yet". The address alone still serves to filter incoming
    // datagrams, and the port is then learned from the first one that passes.
    program = orvolt::ParseIPv4(to, uint16_t(to_port > 0 ? to_port : 0));
    if (!program) return BadUsage("--to wants a dotted IPv4 address");
  } else if (to_port > 0) {
    return BadUsage("--to-port needs --to");
  }

  orvolt::UdpSocket socket;
  if (const int e = socket.Open(); e != 0)
    return Fail(std::string("cannot make a socket: ") + std::strerror(e));
  if (const int e = socket.Bind(*local); e != 0)
    return Fail("cannot bind " + listen + ":" + std::to_string(port) + ": " + std::strerror(e));

  // Returns 0 or the exit status of Fail, so callers can pass a nonzero result straight on. SendTo
  // reports failure as a negative errno value, hence the sign change for strerror.
  auto send = [&](const UdpAddress& at) {
    const long sent = socket.SendTo(at, std::span(datagram.data(), datagram.size()));
    if (sent < 0)
      return Fail("cannot send to " + Dotted(at.ip) + ":" + std::to_string(at.port) + ": " +
                  std::strerror(int(-sent)));
    std::printf("sent %ld bytes to %s:%u\n", sent, Dotted(at.ip).c_str(), at.port);
    std::fflush(stdout);
    return 0;
  };

  // True while the command still waits to be sent. It goes out at once only when both address and
  // port are known; otherwise the loop below sends it to the source of the first accepted
  // datagram.
  bool pending = any_field;
  if (pending && program && to_port > 0) {
    if (const int e = send(*program); e != 0) return e;
    pending = false;
  }
  if (!pending && !watch) return 0;

  // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
  std::vector<uint8_t> buffer(65536);
  long watched = 0;
  // Rounded up, so that a tiny timeout such as 0.0004 s becomes 1 ms and not 0, which would make
  // poll return at once. A timeout of 0 turns into -1, poll's value for waiting without limit.
  const int timeout_ms = timeout_s > 0 ? int(std::ceil(timeout_s * 1000.0)) : -1;
  for (;;) {
    pollfd p{socket.Descriptor(), POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready == 0) {
      // Silence while the command is unsent is an error, because there is no port to send it to.
      if (pending) return Fail("no output datagram arrived to learn the program's port from");
      // Stopping short of --count is a failure: with --count 5 and three datagrams seen, the
      // message says 3 and the exit status is 1.
      return watch && count > 0 && watched < count
                 ? Fail("timed out after " + std::to_string(watched) + " datagrams")
                 : 0;
    }
    if (ready < 0) {
      // A signal can interrupt poll without anything being wrong, so the wait starts again.
      if (errno == EINTR) continue;
      return Fail(std::string("cannot wait: ") + std::strerror(errno));
    }
    UdpAddress from;
    const long n = socket.ReceiveFrom(buffer, &from);
    if (n < 0) continue;
    // Compares addresses only, as the source port is the thing to be learned. The check stands
    // before printing and counting, so datagrams from elsewhere neither use up --count nor receive
    // the command.
    if (program && from.ip != program->ip) continue;
    if (watch) {
      PrintOutput(buffer.data(), n);
      ++watched;
    }
    if (pending) {
      // Answers the very address and port the datagram came from, through the bound socket, so the
      // command carries the local address and port given by --listen and --port.
      if (const int e = send(from); e != 0) return e;
      pending = false;
    }
    // Without --watch the run ends once the command is out. With --count 1 the datagram that
    // revealed the port is also the one counted, so it is printed, answered and the run ends.
    if (!pending && (!watch || (count > 0 && watched >= count))) return 0;
  }
}
