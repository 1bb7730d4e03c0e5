// The command line of every program: one rule for bad input (what each says and leaves behind
// for a file it cannot play, for a file cut short after valid records, and for a usage error),
// --help and --version everywhere, answered before anything else, and conversions that leave the
// settings file as they found it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "acquisition/startup.h"
#include "orvolt_version.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/command_run.h"
#include "support/file_bytes.h"
#include "support/work_dir.h"

namespace orvolt {
namespace {

// Addresses apart from the WorkDirOptions defaults, so these runs do not share them with tests
// that keep the defaults.
const test::WorkDirOptions kLoopback{"127.0.5.2", "127.0.5.3", ""};
// Leak detection is off because a leak report would change the exit status and add lines to the
// standard error output, both of which are checked below.
const std::string kOffscreen = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp ASAN_OPTIONS=detect_leaks=0";

// Inside this unnamed namespace the name hides the Program of program.h. The label is also the key
// by which the cut file test finds its expectations.
struct Program {
  const char* label;
  std::string path;
  std::string args;  // FILE stands for the input
};

std::vector<Program> FileReaders() {
  std::vector<Program> programs = {
      {"info", Q91TOOL_PATH, "info FILE"},
      {"dump", Q91TOOL_PATH, "dump FILE"},
      {"convert", Q91TOOL_PATH, "convert --kind p FILE"},
      {"export", Q91TOOL_PATH, "export FILE --format csv"},
      {"render", Q91TOOL_PATH, "render FILE --record 0 -o out.png"},
      {"navplot", Q91TOOL_PATH, "navplot FILE -o track.png"},
      {"waterfall", Q91TOOL_PATH, "waterfall FILE --window sidescan -o fall.png"},
  };
#if !defined(__SANITIZE_THREAD__)
  // Builds with ThreadSanitizer leave the desktop program out, so a table of expectations may have
  // rows that no reader uses.
  programs.push_back({"orvolt /p", ORVOLT_PATH, "FILE /p"});
  programs.push_back({"orvolt", ORVOLT_PATH, "FILE"});
#endif
  return programs;
}

// Replaces the first FILE only; arguments without one make replace throw std::out_of_range.
std::string WithFile(std::string args, const std::string& file) {
  args.replace(args.find("FILE"), 4, file);
  return args;
}

// Every file in the work directory a run made.
std::set<std::string> Written(const test::WorkDir& dir, const std::set<std::string>& before) {
  // Compares names, not contents: overwriting a file that was already there goes unnoticed, so the
  // tests check the settings file by its bytes.
  std::set<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (!before.count(name) && name != "stderr.txt") made.insert(name);
  }
  return made;
}

std::set<std::string> Names(const test::WorkDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

// Returns void because ASSERT_EQ leaves the function with a plain return.
void MakeInputs(const test::WorkDir& dir) {
  ASSERT_EQ(test::RunCommand(dir, Q91TOOL_PATH,
                             "gen -o cut.Q91 --pings 3 --lat ' 12.34.56780 N' --lon '045.06.70890 W'")
                .status,
            0);
  // Leaves 23576 bytes: two whole records of 8192, then 7192 bytes of the third starting at offset
  // 16384. The cut file test looks for these two numbers.
  std::filesystem::resize_file(dir.File("cut.Q91"), 3 * 8192 - 1000);
  std::filesystem::create_directory(dir.File("folder.Q91"));
  test::WriteBytes(dir.File("empty.Q91"), "");
  // The fixed seed gives the same bytes on each run, and the 'x' rules out a chance "Q91" at the
  // start.
  std::string noise(5000, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = char(random());
  noise[0] = 'x';
  test::WriteBytes(dir.File("noise.Q91"), noise);
  // Starts like a sonar file and is longer than one record, but holds only zeros after the mark,
  // so it is refused for its records and not for its type.
  test::WriteBytes(dir.File("blank.Q91"), "Q91" + std::string(9000, '\0'));
  // Written first and locked afterwards, since mode 0 would keep an ordinary user from writing it.
  test::WriteBytes(dir.File("locked.Q91"), "Q91");
  ::chmod(dir.File("locked.Q91").c_str(), 0);
}

TEST(BadInput, EveryReaderRefusesWhatItCannotPlayWithTheReasonAndWritesNothing) {
  test::WorkDir dir(kLoopback);
  MakeInputs(dir);
  struct Input {
    const char* file;
    const char* reason;
  };
  std::vector<Input> inputs = {
      {"missing.Q91", "No such file or directory"},
      {"folder.Q91", "Is a directory"},
      {"empty.Q91", "empty file"},
      {"noise.Q91", "not a .Q91 sonar data file"},
      {"blank.Q91", "no valid record"},
  };
  // The superuser reads any file.
  if (::geteuid() != 0) inputs.push_back({"locked.Q91", "Permission denied"});
  // Taken after MakeInputs, so the inputs do not count as written. One snapshot serves all the
  // runs because none of them may add a file.
  const std::set<std::string> before = Names(dir);
  const std::string ini = test::ReadBytes(dir.IniPath());
  for (const Program& program : FileReaders()) {
    for (const Input& input : inputs) {
      SCOPED_TRACE(std::string(program.label) + " " + input.file);
      const auto run = test::RunCommand(dir, program.path, WithFile(program.args, input.file), kOffscreen);
      EXPECT_EQ(run.status, 1);
      const std::string line = std::string(input.file) + ": " + input.reason;
      EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
      // A single newline means the reason is the only line: a stray warning from a library fails
      // the test too.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_TRUE(Written(dir, before).empty());
      EXPECT_EQ(test::ReadBytes(dir.IniPath()), ini);
    }
  }
}

// The same cut file goes through each reader: the valid records must still produce the usual
// output, and the skipped tail is reported without failing the run, except for info.
TEST(BadInput, ACutFileGivesItsValidRecordsAndSaysWhatWasSkipped) {
  test::WorkDir dir(kLoopback);
  MakeInputs(dir);
  struct Expected {
    const char* label;
    int status;
    std::set<std::string> written;
  };
  const Expected expected[] = {
      {"info", 1, {}},  // info lists damage and exits 1 for it, as its help says
      {"dump", 0, {}},
      {"convert", 0, {"cut.Q9P"}},
      {"export", 0, {"cut.csv"}},
      {"render", 0, {"out.png"}},
      {"navplot", 0, {"track.png"}},
      {"waterfall", 0, {"fall.png"}},
      {"orvolt /p", 0, {"cut.Q9P"}},
      {"orvolt", 0, {}},
  };
  for (const Program& program : FileReaders()) {
    SCOPED_TRACE(program.label);
    // A reader without a row in the table stops the test here, before the pointer is used, so a
    // new entry in FileReaders needs a row above.
    const Expected* e = nullptr;
    for (const Expected& x : expected)
      if (std::string(x.label) == program.label) e = &x;
    ASSERT_NE(e, nullptr);
    const std::set<std::string> before = Names(dir);
    const auto run = test::RunCommand(dir, program.path, WithFile(program.args, "cut.Q91"), kOffscreen);
    EXPECT_EQ(run.status, e->status) << run.err;
    if (std::string(program.label) != "info") {
      EXPECT_NE(run.err.find("cut.Q91: 7192 bytes at offset 16384 skipped"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Written(dir, before), e->written);
    // Removed so that the next run starts without them: convert and "orvolt /p" both make cut.Q9P,
    // and a leftover would hide the second one from Written.
    for (const std::string& name : e->written) std::filesystem::remove(dir.File(name));
  }
  // With --strict the same damage turns the status from 0 into 1.
  for (const char* strict : {"convert --strict --kind p cut.Q91", "export --strict cut.Q91 --format csv",
                             "render --strict cut.Q91 --record 0 -o out.png"}) {
    const auto run = test::RunCommand(dir, Q91TOOL_PATH, strict);
    EXPECT_EQ(run.status, 1) << strict;
  }
}

// The work directory holds none of the .Q91 files named here. Status 2 instead of 1 therefore also
// shows that the arguments are judged before the input is opened.
TEST(BadInput, UsageErrorsNameTheArgumentAndExitTwo) {
  test::WorkDir dir(kLoopback);
  struct Case {
    std::string path;
    std::string args;
    std::string says;
  };
  // The conversion switches of the desktop program begin with a slash, so -p counts as an unknown
  // option.
  std::vector<Case> cases = {
      {HEADSIM_PATH, "--frobnicate", "orvolt-headsim: unknown option --frobnicate"},
      {NMEASIM_PATH, "--frobnicate", "orvolt-nmeasim: unknown option --frobnicate"},
      {NMEASIM_PATH, "--device", "orvolt-nmeasim: --device needs a value"},
      {ORVOLT_REMOTE_PATH, "--frobnicate", "orvolt-remote: unknown option --frobnicate"},
      {Q91TOOL_PATH, "frobnicate", "q91tool: unknown command frobnicate"},
      {Q91TOOL_PATH, "convert --kind q a.Q91", "q91tool convert: bad --kind 'q' (p or b)"},
      {Q91TOOL_PATH, "export a.Q91 --format xml", "q91tool export: bad --format 'xml' (csv or json)"},
      {Q91TOOL_PATH, "render a.Q91 --record 0 -o x.png --colors 9", "q91tool render: bad --colors '9'"},
      {ORVOLT_PATH, "--frobnicate", "orvolt: unknown option --frobnicate"},
      {ORVOLT_PATH, "survey.Q91 -p", "orvolt: unknown option -p"},
      {ORVOLT_PATH, "survey.Q91 /p /b", "orvolt: one of /p, /P, /b or /B at most"},
  };
  // Each q91tool command must put its own name in the message, as in "q91tool dump: unknown option
  // --frobnicate".
  for (const std::string verb : {"info", "dump", "convert", "export", "render", "navplot", "waterfall"})
    cases.push_back(
        {Q91TOOL_PATH, verb + " a.Q91 --frobnicate", "q91tool " + verb + ": unknown option --frobnicate"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.args);
    const auto run = test::RunCommand(dir, c.path, c.args, kOffscreen);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(ProgramOptions, EveryProgramAnswersHelpAndVersionOnStandardOutputWithoutADisplay) {
  test::WorkDir dir(kLoopback);
  const std::string ini = test::ReadBytes(dir.IniPath());
  // Stands before the program on the command line, so env runs it with these variables removed,
  // whatever the test itself inherited.
  const std::string no_display = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
  const std::pair<std::string, std::string> programs[] = {
      {ORVOLT_PATH, "orvolt"},
      {Q91TOOL_PATH, "q91tool"},
      {HEADSIM_PATH, "orvolt-headsim"},
      {NMEASIM_PATH, "orvolt-nmeasim"},
      {ORVOLT_REMOTE_PATH, "orvolt-remote"},
  };
  for (const auto& [path, name] : programs) {
    SCOPED_TRACE(name);
    const auto help = test::RunCommand(dir, path, "--help", no_display);
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed ahead of the usage line.
    EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const auto version = test::RunCommand(dir, path, "--version", no_display);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, name + " " + kOrvoltVersion + "\n");
  }
  EXPECT_EQ(test::ReadBytes(dir.IniPath()), ini);
#if !defined(__SANITIZE_THREAD__)
  // The counterpart to the loop above: without arguments the desktop program does need a display,
  // and its refusal shows that the environment really offers none. Failing this way must leave the
  // settings file alone as well.
  const auto desktop = test::RunCommand(dir, ORVOLT_PATH, "", no_display);
  EXPECT_EQ(desktop.status, 1);
  EXPECT_NE(desktop.err.find("orvolt: no display"), std::string::npos) << desktop.err;
  EXPECT_EQ(test::ReadBytes(dir.IniPath()), ini);
#endif
}

// Calls StartUp inside the test process instead of running the program, so the outcome of the
// conversion can be asked of the program object directly.
TEST(CommandLineConversion, LeavesTheSettingsFileByteForByteAsItFoundIt) {
  test::WorkDirOptions options = kLoopback;
  // Explicit values, so a conversion that saved different working values of its own would show up
  // as changed bytes.
  options.extra_settings = "RunMode=0\r\nStepSize=0\r\nSectorSize=1\r\nDataOutputType=0\r\nPlaybackDelay=0";
  test::WorkDir dir(options);
  ASSERT_EQ(test::RunCommand(dir, Q91TOOL_PATH, "gen -o survey.Q91 --pings 3").status, 0);
  const std::string ini = test::ReadBytes(dir.IniPath());
  const std::string cwd = std::filesystem::current_path().string();
  // The recording is named without a directory, and StartUp runs in this process, so the process
  // itself has to move. Only EXPECT checks follow until the way back: a failed ASSERT would return
  // with the process still in a directory about to be removed.
  std::filesystem::current_path(dir.Path());
  for (const char* conversion : {"/p", "/b"}) {
    SCOPED_TRACE(conversion);
    // A new program and host for each conversion, so /b starts with nothing left over from /p.
    auto program = MakeProgram();
    HeadlessHost host;
    const std::vector<std::string> arguments = {"survey.Q91", conversion};
    EXPECT_EQ(StartUp(*program, host, arguments), 0);
    // Without this check, an untouched settings file could simply mean that the conversion had
    // failed.
    EXPECT_FALSE(CommandLineConversionFailure(*program, ReadCommandLine(arguments)->conversion));
    EXPECT_EQ(test::ReadBytes(dir.IniPath()), ini);
  }
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace orvolt
