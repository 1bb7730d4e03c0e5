// orvolt-headsim: a stand-in for the sonar head on a loopback address. It answers each 27-byte
// command with the 1033-byte sub-packet it asks for, made from a simulated scene with the range,
// gain, pulse length and frequency the command carries, and injects faults on request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../q91tool/args.h"
#include "acquisition/head_protocol.h"
#include "imaging/range_table.h"
#include "model/head_models.h"
#include "platform/clock.h"
#include "platform/program_options.h"
#include "platform/udp_socket.h"
#include "scene/scene.h"

namespace {

using namespace orvolt;

constexpr const char* kUsage =
    "Usage: orvolt-headsim [OPTIONS]\n"
    "Serves simulated head answers on a loopback address, TCP port 4040, one client at a time.\n"
    "Each 27-byte command is answered with the 1033-byte sub-packet it asks for; range, gain,\n"
    "pulse length and frequency come from the command, the sub-packet count from its byte 19.\n"
    "  --address A              loopback address to serve on, 127.x.y.z (default 127.0.0.2)\n"
    "  --port N                 TCP port (default 4040)\n"
    "  --type 56|5A             data type sent when a command asks for 16 sub-packets (default 56);\n"
    "                           8 sub-packets are always 0x55\n"
    "  --model-code N           head model code in every header (default 0)\n"
    "  --model-code-from PING,N head model code N from that ping on, as a head swapped mid-run\n"
    "  --variant N              head variant in every header (default 0)\n"
    "  --rate HZ                pings per second at most; 0 = unlimited (default: as a real head\n"
    "                           at the commanded range: two-way travel time plus 5 ms)\n"
    "  --log FILE               append one line per command received: connection number and the\n"
    "                           27 bytes in hexadecimal\n"
    "  --ping-log FILE          append one line per ping served whole: its number, its size and\n"
    "                           the 64-bit FNV-1a hash of its bytes, in hexadecimal\n"
    "Scene:\n"
    "  --seabed M               seabed depth below the head, 0 for none (default 0.6 x range)\n"
    "  --slope DEG              across-track seabed slope (default 0, flat)\n"
    "  --seabed-strength A      (default 25)\n"
    "  --target ANGLE,RANGE,STRENGTH   a fixed point target; repeat for more\n"
    "  --moving-target ANGLE,RANGE,STRENGTH   a target that drifts 0.1 degree per ping, turning\n"
    "                           back at +-40 degrees\n"
    "  --noise RMS              (default 2.0)\n"
    "  --seed N                 (default 1)\n"
    "Faults (PING counts the pings served since start, the first is 1):\n"
    "  --wrong-index PING       answer request 3 of that ping with sub-packet 5, once\n"
    "  --bad-terminator PING    sub-packet 2 of that ping ends in 0x00 instead of 0xFC, once\n"
    "  --short PING             send 500 bytes of sub-packet 1 of that ping, then close\n"
    "  --stall PING             do not answer request 1 of that ping; wait until the client\n"
    "                           closes (at most --stall-ms), then close\n"
    "  --stall-ms MS            (default 60000)\n"
    "  --garbage PING           answer request 1 of that ping with 1033 random bytes, once\n"
    "  --extra-byte PING        send one byte more after sub-packet 2 of that ping, once, so\n"
    "                           every later answer on that connection is out of step\n"
    "  --missing-byte PING      send sub-packet 2 of that ping without its last byte, once, and\n"
    "                           go on serving\n"
    "  --restart-mid-ping PING  close the connection after half the sub-packets of that ping, as\n"
    "                           a head that restarts; the next connection is served a new ping,\n"
    "                           whatever sub-packet it asks for first\n"
    "  --split N                send every answer in pieces of N bytes, one segment each\n"
    "  --drop-after N           close the connection once N pings have been served, once\n"
    "  --refuse SECONDS         refuse connections for that long after start\n"
    "  --help                   this text\n"
    "  --version                the version\n"
    "A usage error names the option and exits 2.\n";

// Passed to UsageProblem, so an option read in ParseOptions has to be listed here too. "version"
// is not in the list because main has it answered before the options are parsed.
const std::vector<std::string> kOptions = {
    "address", "port", "type", "model-code", "model-code-from", "variant", "rate", "log", "ping-log", "seabed",
    "slope", "seabed-strength", "target", "moving-target", "noise", "seed", "wrong-index", "bad-terminator",
    "short", "stall", "stall-ms", "garbage", "extra-byte", "missing-byte", "restart-mid-ping", "split",
    "drop-after", "refuse", "help"};

// Thrown for a bad option, a log that can't be opened or an address that can't be served; main
// catches it and turns it into the usage error and exit code.
struct Fail {
  std::string message;
};

// The fallback is not checked against the range. The fault options use this: their range starts at
// 1 and their fallback is 0, so 0 means "off" and can't be typed.
long IntOption(const q91tool::Args& args, const char* name, long min, long max, long fallback) {
  const auto text = args.Get(name);
  if (!text) return fallback;
  long v = 0;
  if (!q91tool::ParseInt(*text, min, max, v))
    throw Fail{"--" + std::string(name) + " wants a whole number in " + std::to_string(min) + ".." +
               std::to_string(max)};
  return v;
}

// As with IntOption, an absent option gives the fallback without a range check.
double RealOption(const q91tool::Args& args, const char* name, double min, double max, double fallback) {
  const auto text = args.Get(name);
  if (!text) return fallback;
  double v = 0;
  if (!q91tool::ParseDouble(*text, min, max, v))
    throw Fail{"--" + std::string(name) + " wants a number in " + std::to_string(min) + ".." + std::to_string(max)};
  return v;
}

// sscanf must convert all three numbers. The finite checks are needed because %lf also reads "nan"
// and "inf", and a NaN range would pass the test for a negative one.
scene::PointTarget ParseTarget(const std::string& text) {
  scene::PointTarget t;
  if (std::sscanf(text.c_str(), "%lf,%lf,%lf", &t.angle_deg, &t.range_m, &t.strength) != 3 ||
      !std::isfinite(t.angle_deg) || !std::isfinite(t.range_m) || !std::isfinite(t.strength) || t.range_m < 0)
    throw Fail{"a target wants ANGLE,RANGE,STRENGTH, not '" + text + "'"};
  return t;
}

// The defaults hold for a run without options. A fault ping of 0 is off, since pings count from 1.
// The rate and the seabed are optional because 0 has a meaning of its own there (unlimited, no
// seabed) that differs from leaving the option out.
struct Options {
  std::string address = "127.0.0.2";
  uint16_t port = 4040;
  uint8_t sixteen_type = kDataType56;
  int model_code = 0;
  long code_change_ping = 0;  // 0: the code never changes
  int changed_code = 0;
  int variant = 0;
  std::optional<double> rate;  // none: as a real head
  std::string log;
  std::string ping_log;
  std::optional<double> seabed;  // none: 0.6 x range
  double slope = 0.0;
  double seabed_strength = 25.0;
  std::vector<scene::PointTarget> targets;
  std::optional<scene::PointTarget> moving;
  double noise = 2.0;
  uint64_t seed = 1;
  long wrong_index = 0, bad_terminator = 0, short_answer = 0, stall = 0, garbage = 0;
  long extra_byte = 0, missing_byte = 0, restart_mid_ping = 0;
  long stall_ms = 60000;
  long split = 0;
  long drop_after = 0;
  double refuse_s = 0.0;
};

Options ParseOptions(const q91tool::Args& args) {
  Options o;
  if (const std::string problem = args.UsageProblem(kOptions); !problem.empty()) throw Fail{problem};
  if (!args.Positional().empty()) throw Fail{"unexpected argument '" + args.Positional()[0] + "'"};
  o.address = args.Get("address").value_or(o.address);
  const auto parsed = ParseIPv4(o.address, 0);
  if (!parsed || (parsed->ip >> 24) != 127) throw Fail{"--address must be a loopback address 127.x.y.z"};
  o.port = uint16_t(IntOption(args, "port", 1, 65535, 4040));
  const std::string type = args.Get("type").value_or("56");
  if (type == "56")
    o.sixteen_type = kDataType56;
  else if (type == "5A" || type == "5a")
    o.sixteen_type = kDataType5A;
  else
    throw Fail{"--type wants 56 or 5A"};
  o.model_code = int(IntOption(args, "model-code", 0, 255, 0));
  if (const auto change = args.Get("model-code-from")) {
    // "12,3" sends model code 3 from ping 12 on; pings 1 to 11 keep --model-code.
    if (std::sscanf(change->c_str(), "%ld,%d", &o.code_change_ping, &o.changed_code) != 2 ||
        o.code_change_ping < 1 || o.changed_code < 0 || o.changed_code > 255)
      throw Fail{"--model-code-from wants PING,N with PING from 1 and N in 0..255"};
  }
  o.variant = int(IntOption(args, "variant", 0, 255, 0));
  // Has() is asked first so that "--rate 0" stays distinct from no --rate at all; the same goes
  // for the seabed below.
  if (args.Has("rate")) o.rate = RealOption(args, "rate", 0.0, 100000.0, 0.0);
  o.log = args.Get("log").value_or("");
  o.ping_log = args.Get("ping-log").value_or("");
  if (args.Has("seabed")) o.seabed = RealOption(args, "seabed", 0.0, 10000.0, 0.0);
  o.slope = RealOption(args, "slope", -60.0, 60.0, 0.0);
  o.seabed_strength = RealOption(args, "seabed-strength", 0.0, 1000.0, 25.0);
  for (const std::string& t : args.All("target")) o.targets.push_back(ParseTarget(t));
  if (const auto m = args.Get("moving-target")) o.moving = ParseTarget(*m);
  o.noise = RealOption(args, "noise", 0.0, 1000.0, 2.0);
  o.seed = uint64_t(IntOption(args, "seed", 0, 0x7FFFFFFF, 1));
  constexpr long kMaxPing = 1L << 40;
  o.wrong_index = IntOption(args, "wrong-index", 1, kMaxPing, 0);
  o.bad_terminator = IntOption(args, "bad-terminator", 1, kMaxPing, 0);
  o.short_answer = IntOption(args, "short", 1, kMaxPing, 0);
  o.stall = IntOption(args, "stall", 1, kMaxPing, 0);
  o.stall_ms = IntOption(args, "stall-ms", 0, 3600000, 60000);
  o.garbage = IntOption(args, "garbage", 1, kMaxPing, 0);
  o.extra_byte = IntOption(args, "extra-byte", 1, kMaxPing, 0);
  o.missing_byte = IntOption(args, "missing-byte", 1, kMaxPing, 0);
  o.restart_mid_ping = IntOption(args, "restart-mid-ping", 1, kMaxPing, 0);
  // An answer has 1033 bytes, so the largest piece is a whole answer.
  o.split = IntOption(args, "split", 1, 1033, 0);
  o.drop_after = IntOption(args, "drop-after", 1, kMaxPing, 0);
  o.refuse_s = RealOption(args, "refuse", 0.0, 3600.0, 0.0);
  return o;
}

// The change is permanent from the given ping on. As the code is part of the head setup, a ping
// prepared with the old code no longer matches at the change and is made anew.
int ModelCodeOf(const Options& o, uint64_t ping) {
  return o.code_change_ping > 0 && ping >= uint64_t(o.code_change_ping) ? o.changed_code : o.model_code;
}

// The head settings a command for that ping carries, as the scene needs them.
scene::HeadSetup SetupOf(const SwitchCommand& c, const Options& o, uint64_t ping) {
  scene::HeadSetup h;
  // Only a command for 16 sub-packets uses the --type choice; any other count gives type 0x55.
  h.data_type = c[19] == 16 ? o.sixteen_type : kDataType55;
  h.head_model_code = ModelCodeOf(o, ping);
  h.head_variant = o.variant;
  const int metres = DecodeRangeCode(c[3]);
  // Index 5 stays in place when the commanded range is not in the table, so the index is valid for
  // the range tables whatever the client sends.
  h.range_index = 5;
  for (size_t i = 0; i < kHeadRangeMeters.size(); ++i)
    if (kHeadRangeMeters[i] == metres) h.range_index = int(i);
  h.start_gain = c[8];
  // The command carries tens of microseconds: 15 means 150.
  h.pulse_length_us = c[14] * 10;
  // The same code can stand for another frequency on another model, so the model code must be set
  // before this line.
  h.frequency_khz = FrequencyOfCode(c[25], HeadModelForCode(h.head_model_code).model);
  return h;
}

using PingArray = std::array<uint8_t, kMaxPingBufferSize>;

// Tells whether a ping already made can serve a command. The variant is left out because it comes
// from the options and stays the same for the whole run. A new field that a command can change
// must be compared here, or stale pings would be sent.
bool SameSetup(const scene::HeadSetup& a, const scene::HeadSetup& b) {
  return a.data_type == b.data_type && a.head_model_code == b.head_model_code &&
         a.range_index == b.range_index && a.start_gain == b.start_gain &&
         a.pulse_length_us == b.pulse_length_us && a.frequency_khz == b.frequency_khz;
}

// Called on the serving thread and on NextPing's thread, possibly at the same time, so it works on
// a scene of its own and only reads the options. Returns how many bytes of out the ping takes.
size_t Simulate(const Options& o, const scene::HeadSetup& h, uint64_t ping, PingArray& out) {
  scene::Scene s;
  s.seabed_depth_m = o.seabed.value_or(0.6 * double(kDisplayedRangeMeters[size_t(h.range_index)]));
  s.seabed_slope_deg = o.slope;
  s.seabed_strength = o.seabed_strength;
  s.targets = o.targets;
  if (o.moving) {
    // A triangle wave between -40 and +40 degrees, 0.1 degree per ping.
    scene::PointTarget t = *o.moving;
    // Travel runs from 0 to 160 along the way out and back. From a start angle of 0, ping 100
    // gives 50 and so +10 degrees; ping 500 gives 90, which is past the turn, and so 120 - 90 =
    // +30 degrees on the way back.
    const double travel = std::fmod(std::fabs(t.angle_deg + 40.0 + 0.1 * double(ping)), 160.0);
    t.angle_deg = travel <= 80.0 ? travel - 40.0 : 120.0 - travel;
    s.targets.push_back(t);
  }
  s.noise_rms = o.noise;
  s.seed = o.seed;
  return scene::SimulatePingBuffer(s, h, ping, out);
}

// The next ping, made on a thread of its own. Made on the thread that serves the connection, it
// would share that thread's CPU, where each answer's wake-up puts the program's link thread too:
// the link would wait for the simulation instead of the simulation waiting for the link.
class NextPing {
 public:
  // Keeps a reference to the options, which must outlive this object because the thread reads
  // them.
  explicit NextPing(const Options& o) : o_(o), thread_([this] { Run(); }) {}
  ~NextPing() {
    {
      // The flag is set under the lock so that the thread can't miss it between testing its
      // condition and going to sleep. A simulation already running is finished before join
      // returns.
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Replaces whatever was asked for before. The new job number makes the thread throw away a
  // result it is still working on, and the caller does not wait for that.
  void Start(uint64_t ping, const scene::HeadSetup& setup) {
    {
      std::lock_guard lock(mutex_);
      ping_ = ping;
      setup_ = setup;
      wanted_ = true;
      ready_ = false;
      ++job_;
    }
    changed_.notify_all();
  }

  // The ping made for (ping, setup), once it is ready; false when another one was made.
  bool Take(uint64_t ping, const scene::HeadSetup& setup, PingArray& out, size_t& size) {
    std::unique_lock lock(mutex_);
    // Returns at once on a mismatch, without waiting for the ping being made; the caller then
    // simulates the one it needs.
    if (!wanted_ || ping_ != ping || !SameSetup(setup, setup_)) return false;
    changed_.wait(lock, [&] { return ready_; });
    // Exchanges the contents of the two arrays. The thread can't be writing now: ready_ is true,
    // and it starts nothing until the next Start.
    std::swap(out, *buffer_);
    size = size_;
    wanted_ = ready_ = false;
    return true;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Wakes for the end of the program or for a job not made yet. The condition is tested before
      // sleeping, so a Start that came during a simulation is not lost.
      changed_.wait(lock, [&] { return quit_ || (wanted_ && !ready_ && job_ != made_); });
      if (quit_) return;
      const uint64_t job = job_;
      // Copied while the lock is held, because Start may change the members during the simulation.
      const uint64_t ping = ping_;
      const scene::HeadSetup setup = setup_;
      // Simulating without the lock lets Start return at once. The buffer belongs to this thread
      // meanwhile, since Take does not touch it until ready_ is set.
      lock.unlock();
      const size_t size = Simulate(o_, setup, ping, *buffer_);
      lock.lock();
      made_ = job;
      // If job 4 is asked for while 3 is being made, made_ becomes 3 and job_ is 4, so the wait
      // ends at once and the buffer is overwritten with job 4.
      if (job != job_) continue;  // asked for another meanwhile: make that one
      size_ = size;
      ready_ = true;
      changed_.notify_all();
    }
  }

  const Options& o_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool quit_ = false;
  bool wanted_ = false;  // a ping was asked for and not taken yet
  bool ready_ = false;   // it is made
  uint64_t job_ = 0;      // counts the pings asked for
  uint64_t made_ = 0;     // the last one the thread made
  uint64_t ping_ = 0;
  scene::HeadSetup setup_{};
  // Written by the thread without the lock while ready_ is false, and emptied by Take under the
  // lock once it is true.
  std::unique_ptr<PingArray> buffer_ = std::make_unique<PingArray>();
  size_t size_ = 0;
  std::thread thread_;  // last: it runs on the members above
};

// send may accept only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error and a false result instead of a signal that
// would end the process.
bool SendAll(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0)
      sent += size_t(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

// Reads exactly n bytes; false when the client closed or failed first.
bool ReadAll(int fd, uint8_t* data, size_t n) {
  size_t got = 0;
  while (got < n) {
    // A command may arrive in several segments. A result of 0 means that the client closed, and
    // the bytes read so far are then given up.
    const ssize_t r = ::recv(fd, data + got, n - got, 0);
    if (r > 0)
      got += size_t(r);
    else if (r < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

// Holds what outlives a connection: the ping number, the count of pings served and the used flags
// of the faults. A client that reconnects therefore goes on with the next ping number, and a fault
// that has happened does not happen again.
class Simulator {
 public:
  explicit Simulator(const Options& o) : o_(o) {
    if (!o.log.empty()) {
      log_ = std::fopen(o.log.c_str(), "a");
      if (log_ == nullptr) throw Fail{"cannot open the log " + o.log};
    }
    if (!o.ping_log.empty()) {
      ping_log_ = std::fopen(o.ping_log.c_str(), "a");
      if (ping_log_ == nullptr) throw Fail{"cannot open the log " + o.ping_log};
    }
  }
  ~Simulator() {
    if (log_ != nullptr) std::fclose(log_);
    if (ping_log_ != nullptr) std::fclose(ping_log_);
  }

  // Serves one connection until it closes or a fault closes it.
  void Serve(int fd) {
    // Connections are numbered from 1 in the command log.
    ++connection_;
    const int one = 1;
    // Without this, small writes could be held back and joined, which would undo --split and delay
    // answers.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SwitchCommand command{};
    while (ReadAll(fd, command.data(), command.size())) {
      Log(command);
      // A command with a wrong start or end is logged but gets no answer. All 27 bytes have been
      // read, so the next read starts at the following command.
      if (command[0] != 0xFE || command[1] != 0x44 || command[26] != kCommandTerminator) continue;
      if (!Answer(fd, command)) return;
    }
  }

 private:
  void Log(const SwitchCommand& c) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%d", connection_);
    for (const uint8_t b : c) std::fprintf(log_, " %02X", b);
    std::fputc('\n', log_);
    // Flushed line by line, so the log is complete up to the last command even when the process is
    // killed.
    std::fflush(log_);
  }

  // What the program must have received: a recording of it holds the same bytes.
  void LogPing() {
    if (ping_log_ == nullptr) return;
    uint64_t hash = 0xCBF29CE484222325ull;
    // FNV-1a: each byte is mixed in first, then the hash is multiplied. It covers the simulated
    // ping and not the answers, so injected faults do not change it.
    for (size_t i = 0; i < size_; ++i) hash = (hash ^ buffer_[i]) * 0x100000001B3ull;
    std::fprintf(ping_log_, "%llu %zu %016llX\n", static_cast<unsigned long long>(ping_), size_,
                 static_cast<unsigned long long>(hash));
    std::fflush(ping_log_);
  }

  // A given rate of 2 makes 0.5 s, and 0 means no wait. Without one, the time is the way there and
  // back at 1500 m/s plus 5 ms: a range of 30 m gives 0.04 + 0.005 = 0.045 s.
  double PingPeriodSeconds(const scene::HeadSetup& h) const {
    if (o_.rate) return *o_.rate > 0.0 ? 1.0 / *o_.rate : 0.0;
    return 2.0 * kHeadRangeMeters[size_t(h.range_index)] / 1500.0 + 0.005;
  }

  // Waits until a full period has passed since the last ping started, then moves on to the next
  // number. It must run before Generate, which makes the ping numbered ping_.
  void NewPing(const scene::HeadSetup& h) {
    const double period = PingPeriodSeconds(h);
    if (period > 0.0) {
      const int64_t due = last_ping_us_ + int64_t(period * 1e6);
      const int64_t now = MonotonicMicroseconds();
      if (due > now) usleep(useconds_t(due - now));
    }
    // Taken anew after the wait, so a client that asks late is not followed by a burst of pings to
    // catch up.
    last_ping_us_ = MonotonicMicroseconds();
    ++ping_;
  }

  void Generate(const scene::HeadSetup& h) {
    // Uses the ping prepared in the background if its number and settings match; otherwise the
    // ping is simulated here, while the client waits.
    if (next_.Take(ping_, h, buffer_, size_)) {
      setup_ = h;
      have_ping_ = true;
      return;
    }
    size_ = Simulate(o_, h, ping_, buffer_);
    setup_ = h;
    have_ping_ = true;
  }

  // Made while the program processes the ping just sent, as a head pings while data flow.
  void PrepareNext() { next_.Start(ping_ + 1, setup_); }

  // The faults count pings from 1; ping_ is the number of the ping being served.
  bool FaultNow(long at, bool& used) const {
    if (at == 0 || used || long(ping_) != at) return false;
    used = true;
    return true;
  }

  bool Answer(int fd, const SwitchCommand& c) {
    const int count = c[19] == 16 ? 16 : 8;
    // The low four bits hold the number of the sub-packet wanted, from 0. One beyond the count is
    // answered with the last: 12 of 8 becomes 7.
    int k = c[13] & 0x0F;
    if (k >= count) k = count - 1;
    // A ping begins with the request for sub-packet 0, or with any request after a simulated
    // restart.
    const bool new_ping = k == 0 || restarted_;
    // Worked out for the ping the answer will belong to, because the model code may change with
    // the ping number.
    const scene::HeadSetup h = SetupOf(c, o_, new_ping ? ping_ + 1 : ping_);
    if (new_ping) {
      restarted_ = false;
      NewPing(h);
      Generate(h);
    } else if (!have_ping_ || !SameSetup(h, setup_)) {
      // The settings changed within a ping, or the very first request was not for sub-packet 0.
      // The ping is made with the new settings under the same number, and without a wait.
      Generate(h);
    }

    if (k == 1 && FaultNow(o_.stall, stall_used_)) {
      pollfd p{fd, POLLIN, 0};
      const int64_t end = MonotonicMilliseconds() + o_.stall_ms;
      uint8_t sink[64];
      while (MonotonicMilliseconds() < end) {
        // Polls in steps of 100 ms so that the time limit is noticed even if the client stays
        // silent. What the client sends meanwhile is read and dropped; a recv result of 0 or less
        // means that it has gone.
        if (poll(&p, 1, 100) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0) break;
      }
      return false;
    }
    // A copy, so the faults below spoil only this answer and leave buffer_ whole for the other
    // sub-packets and the hash.
    SubPacket answer = scene::SubPacketOf(std::span<const uint8_t>(buffer_.data(), size_), k);
    if (k == 3 && FaultNow(o_.wrong_index, wrong_used_)) answer = scene::SubPacketOf(std::span<const uint8_t>(buffer_.data(), size_), 5);
    if (k == 2 && FaultNow(o_.bad_terminator, terminator_used_)) answer[kSubPacketSize - 1] = 0x00;
    if (k == 1 && FaultNow(o_.garbage, garbage_used_)) {
      // Seeded from the ping number, so a given ping gets the same garbage in each run.
      uint64_t x = 0x9E3779B97F4A7C15ull ^ ping_;
      for (uint8_t& b : answer) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = uint8_t(x);
      }
    }
    if (k == 1 && FaultNow(o_.short_answer, short_used_)) {
      // The result doesn't matter, as the connection is closed either way.
      SendAll(fd, answer.data(), 500);
      return false;
    }

    // One byte less, 1032, when the fault applies. The client then takes the first byte of the
    // next answer for the missing one.
    const size_t size =
        k == 2 && FaultNow(o_.missing_byte, missing_used_) ? answer.size() - 1 : answer.size();
    // With --split 500 an answer goes out as 500, 500 and 33 bytes; without it, the whole answer
    // is a single piece.
    const size_t piece = o_.split > 0 ? size_t(o_.split) : size;
    for (size_t at = 0; at < size; at += piece) {
      if (!SendAll(fd, answer.data() + at, std::min(piece, size - at))) return false;
      if (o_.split > 0) usleep(200);  // each piece in a segment of its own
    }
    if (k == 2 && FaultNow(o_.extra_byte, extra_used_)) {
      const uint8_t stray = 0;
      if (!SendAll(fd, &stray, 1)) return false;
    }
    // The last sub-packet of the first half: 3 of 8, or 7 of 16. It has been sent by now, so the
    // client holds half a ping when the connection closes.
    if (k == count / 2 - 1 && FaultNow(o_.restart_mid_ping, restart_used_)) {
      restarted_ = true;
      return false;
    }
    if (k == count - 1) {
      // Only the last sub-packet counts a ping as served, while ping_ already counts it at its
      // start. The two differ after a client has left in the middle of a ping.
      ++served_;
      LogPing();
    }
    if (o_.drop_after > 0 && !drop_used_ && served_ >= uint64_t(o_.drop_after)) {
      // Without the flag, the count would stay at or above the limit and every later connection
      // would be closed after its first answer.
      drop_used_ = true;
      return false;
    }
    // Started after the last answer has been sent, so the simulation runs while the client works
    // on this ping.
    if (k == count - 1) PrepareNext();
    return true;
  }

  const Options& o_;
  std::FILE* log_ = nullptr;
  std::FILE* ping_log_ = nullptr;
  int connection_ = 0;
  uint64_t ping_ = 0;
  uint64_t served_ = 0;
  int64_t last_ping_us_ = 0;
  // The ping being served; only the first size_ bytes belong to it.
  PingArray buffer_{};
  size_t size_ = 0;
  // Declared after o_, which it is built from. Its destructor joins the thread.
  NextPing next_{o_};
  scene::HeadSetup setup_{};
  bool have_ping_ = false;
  bool stall_used_ = false, wrong_used_ = false, terminator_used_ = false, garbage_used_ = false,
       short_used_ = false, drop_used_ = false, extra_used_ = false, missing_used_ = false,
       restart_used_ = false;
  bool restarted_ = false;  // the connection was closed mid-ping: the next answer starts a new ping
};

int Listen(const Options& o) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Fail{"socket: " + std::string(std::strerror(errno))};
  const int one = 1;
  // Lets the simulator start again on the same port while connections of an earlier run are still
  // in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(o.port);
  sa.sin_addr.s_addr = htonl(ParseIPv4(o.address, o.port)->ip);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0) {
    // The text is saved before close, which may change errno.
    const std::string why = std::strerror(errno);
    ::close(fd);
    throw Fail{"cannot serve on " + o.address + ":" + std::to_string(o.port) + ": " + why};
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered =
          AnswerHelpOrVersion(std::span(argv + 1, size_t(argc - 1)), "orvolt-headsim", kUsage))
    return *answered;
  const q91tool::Args args(argc - 1, argv + 1, {"help"});
  try {
    // Must outlive the simulator, which keeps a reference; declared first, it is destroyed last.
    const Options o = ParseOptions(args);
    Simulator sim(o);
    signal(SIGPIPE, SIG_IGN);
    // Refusing: nothing listens yet, so every connect is turned away by the system.
    if (o.refuse_s > 0.0) usleep(useconds_t(o.refuse_s * 1e6));
    const int listener = Listen(o);
    std::printf("orvolt-headsim: serving on %s:%u\n", o.address.c_str(), unsigned(o.port));
    // Printed once the port is listening and flushed at once, so a script that reads the output
    // through a pipe can wait for this line before it connects.
    std::fflush(stdout);
    for (;;) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        // An interrupted call or a client that left before it was accepted is no reason to stop
        // serving.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        std::perror("orvolt-headsim: accept");
        return 1;
      }
      // Returns only when this connection is over. Other clients wait in the listen queue until
      // then.
      sim.Serve(client);
      ::close(client);
    }
  } catch (const Fail& f) {
    return UsageError("orvolt-headsim", f.message);
  }
}
