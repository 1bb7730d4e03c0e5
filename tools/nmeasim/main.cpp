// orvolt-nmeasim: feeds NMEA 0183 sentences to the program's GPS input, through a pty it makes
// (it prints the device path to open) or into a named device, from a log file or a simulated
// track, at a given rate.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "nmea_track.h"
#include "platform/program_options.h"

namespace {

constexpr const char* kUsage =
    "Usage: orvolt-nmeasim [--pty | --device PATH] [--log FILE | track options] [OPTIONS]\n"
    "Writes NMEA sentences for the GPS input.\n"
    "  --pty                 make a pseudo terminal and print the path of its device (default)\n"
    "  --device PATH         write into this device (a serial port, a pty, or a file)\n"
    "  --log FILE            send the lines of a receiver log, line by line\n"
    "  --loop                start the log again at its end\n"
    "  --rate N              fixes (track) or lines (log) per second, 0.1..100 (default 1 and 10)\n"
    "  --count N             stop after N fixes or lines (default: run until stopped)\n"
    "Simulated track (every fix sends RMC, GGA, GLL and VTG):\n"
    "  --lat DEG --lon DEG   start position, north and east positive (default 12.5761 -45.1118)\n"
    "  --speed KN            speed over ground (default 5.0)\n"
    "  --course DEG          course at the start (default 45)\n"
    "  --turn DEG_PER_S      rate of turn, positive to starboard (default 0)\n"
    "  --time-step S         simulated seconds between fixes (default 1 / rate), so a fast rate\n"
    "                        can write a long survey quickly\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "A usage error names the option and exits 2; a log, pty or device that cannot be used\n"
    "exits 1 with the reason.\n";

volatile std::sig_atomic_t g_stop = 0;  // set by SIGINT/SIGTERM only
void OnSignal(int) { g_stop = 1; }

// Returns the exit code, so main can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "orvolt-nmeasim: %s\n", message.c_str());
  return 1;
}

int BadUsage(const std::string& message) {
  return orvolt::UsageError("orvolt-nmeasim", message);
}

// Takes the text only when strtod consumes all of it: "5kn" and "" are refused. The range test is
// written as a negated "inside", because NaN fails both comparisons and would slip through a test
// for "outside". On failure out keeps its old value.
bool Number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// write may take only part of the bytes, so the loop goes on from where it stopped; a call
// interrupted by a signal is tried again. On false, errno still tells main's message the reason
// when write returned an error.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered =
          orvolt::AnswerHelpOrVersion(std::span(argv + 1, size_t(argc - 1)), "orvolt-nmeasim", kUsage))
    return *answered;
  bool use_pty = true, loop = false;
  std::string device, log;
  // -1 marks an option that was not given; the accepted ranges are all positive, so it cannot
  // clash with a user's value.
  double rate = -1.0, count = -1.0, time_step = -1.0;
  nmeasim::TrackSetup track;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Reads the word after the option and steps past it only when it is a number in range. The
    // word is not tested for a leading dash, so "--lon -45.1" works.
    auto value = [&](double lo, double hi, double& out) {
      if (i + 1 >= argc || !Number(argv[i + 1], lo, hi, out)) return false;
      ++i;
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--pty") {
      use_pty = true;
    } else if (a == "--device" && i + 1 < argc) {
      // The last of --device and --pty on the line decides where the sentences go.
      device = argv[++i];
      use_pty = false;
    } else if (a == "--log" && i + 1 < argc) {
      log = argv[++i];
    } else if (a == "--loop") {
      loop = true;
    } else if (a == "--rate") {
      if (!value(0.1, 100.0, rate)) return BadUsage("--rate wants a number in 0.1..100");
    } else if (a == "--count") {
      if (!value(1.0, 1e9, count)) return BadUsage("--count wants a whole number from 1");
    } else if (a == "--time-step") {
      if (!value(0.01, 3600.0, time_step)) return BadUsage("--time-step wants seconds in 0.01..3600");
    } else if (a == "--lat") {
      if (!value(-89.0, 89.0, track.latitude_deg)) return BadUsage("--lat wants degrees in -89..89");
    } else if (a == "--lon") {
      if (!value(-180.0, 180.0, track.longitude_deg)) return BadUsage("--lon wants degrees in -180..180");
    } else if (a == "--speed") {
      if (!value(0.0, 100.0, track.speed_knots)) return BadUsage("--speed wants knots in 0..100");
    } else if (a == "--course") {
      if (!value(0.0, 360.0, track.course_deg)) return BadUsage("--course wants degrees in 0..360");
    } else if (a == "--turn") {
      if (!value(-30.0, 30.0, track.turn_deg_per_s))
        return BadUsage("--turn wants degrees per second in -30..30");
    } else if (a == "--device" || a == "--log") {
      // Reached only when the option is the last word, as the branches above take it whenever a
      // word follows.
      return BadUsage(a + " needs a value");
    } else {
      // A lone "-" counts as an argument, not as an option.
      return BadUsage((a.size() > 1 && a[0] == '-' ? "unknown option " : "unexpected argument ") + a);
    }
  }
  // Rate has to be settled before time_step, which is derived from it: --rate 5 alone gives fixes
  // 0.2 simulated seconds apart, so the track runs in real time.
  if (rate < 0) rate = log.empty() ? 1.0 : 10.0;
  if (time_step < 0) time_step = 1.0 / rate;

  std::vector<std::string> lines;
  if (!log.empty()) {
    // Binary mode keeps a CR before the line feed as it is in the log.
    std::ifstream in(log, std::ios::binary);
    if (!in) return Fail(log + ": " + std::strerror(errno));
    std::string line;
    // Lines go out exactly as the log has them, with whatever line end each one has.
    while (std::getline(in, line)) lines.push_back(line + "\n");
    // An empty list means "simulate a track" in the send loop, so a log without lines must be
    // refused here.
    if (lines.empty()) return Fail(log + " has no lines");
  }

  int fd = -1, slave = -1;
  if (use_pty) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) return Fail("cannot make a pty");
    // ptsname returns a pointer to static storage that a later call may overwrite.
    const char* name = ::ptsname(fd);
    if (name == nullptr) return Fail("cannot name the pty");
    // Held open in raw mode, so sentences pass unchanged even before the reader has set the line.
    slave = ::open(name, O_RDWR | O_NOCTTY);
    termios t{};
    if (slave >= 0 && ::tcgetattr(slave, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(slave, TCSANOW, &t);
    }
    // The path goes out only after the line is set to raw mode. The flush matters when stdout is a
    // pipe: it would otherwise stay in the buffer while a script waits for the path.
    std::printf("%s\n", name);
    std::fflush(stdout);
  } else {
    // O_CREAT and O_APPEND serve a plain file: it is made when absent, and a later run adds to its
    // end.
    fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return Fail("cannot open " + device + ": " + std::strerror(errno));
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // With SIGPIPE ignored, a pipe whose reader has gone makes write fail with EPIPE, which is
  // reported below, instead of killing the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  nmeasim::TrackSimulator simulator(track);
  const auto period = std::chrono::duration<double>(1.0 / rate);
  auto next = std::chrono::steady_clock::now();
  size_t at = 0;
  // One pass sends one fix or one log line, and that is also what --count counts. The stop flag is
  // looked at between passes, so a sentence is not cut short by a stop.
  for (long sent = 0; !g_stop && (count < 0 || sent < long(count)); ++sent) {
    std::string bytes;
    if (lines.empty()) {
      // The sentences of a fix are joined and written together, so the pause falls between fixes
      // and not inside one.
      for (const std::string& s : simulator.NextFix(time_step)) bytes += s;
    } else {
      // The end of the log is checked before a line is taken, so with --loop the first line
      // follows the last after the usual period.
      if (at == lines.size()) {
        if (!loop) break;
        at = 0;
      }
      bytes = lines[at++];
    }
    if (!WriteAll(fd, bytes)) return Fail("cannot write: " + std::string(std::strerror(errno)));
    // The deadline moves on by a fixed period from the previous deadline, not from the present
    // time, so time spent writing does not add up to a slower rate. At rate 10 the deadlines are
    // 100 ms apart; after a delay the passed ones return at once until the schedule is caught up.
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
  // A pty keeps its last bytes for the reader a moment before it goes.
  if (use_pty) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // slave stays -1 when writing to a named device.
  if (slave >= 0) ::close(slave);
  ::close(fd);
  return 0;
}
