// q91tool convert: the command-line conversion of the program (orvolt FILE /p or /b), run
// headless, for many files at once.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/startup.h"
#include "args.h"
#include "beamforming/beam_formation.h"
#include "datafiles/conversion.h"
#include "datafiles/output_files.h"
#include "manifest.h"
#include "platform/headless_host.h"
#include "program.h"
#include "q91tool.h"
#include "ui/settings_file.h"

namespace q91tool {

namespace {

constexpr const char* kUsage =
    "usage: q91tool convert --kind p|b [-j N] [--threads N] [--strict] [--manifest FILE [--skip-done]]\n"
    "                        FILE.Q91...\n"
    "  Plays each file once through the program's own pipeline, as `orvolt FILE /p` (or /b)\n"
    "  does, and writes FILE.Q9P (profile points) or FILE.Q9B (beams) beside it. Settings come\n"
    "  from Orvolt.INI in the current directory (defaults without one); nothing is sent to the\n"
    "  network and the settings file is not rewritten.\n"
    "  --kind p|b  profile point or beam output\n"
    "  -j N        convert up to N files at the same time (default 1)\n"
    "  --threads N signal-chain threads per file, 1..32 (default: the CPUs this process may use,\n"
    "              from its affinity mask and CPU quota, at most 4, or ORVOLT_THREADS where\n"
    "              that is set,\n"
    "              shared among the files converted at the same time; one each when -j N is at\n"
    "              least that many)\n"
    "  --manifest FILE  append one JSON line per input as it finishes: input and size, records\n"
    "              read and skipped, output, its size and SHA-256, status and message\n"
    "  --skip-done skip an input whose output still matches its last \"ok\" manifest line\n"
    "  --strict    exit 1 also when a file had damage after its valid records (by default\n"
    "              they are converted, the damage named on standard error, and the exit is 0)\n"
    "  A file that is missing, unreadable, a directory, empty or without one valid record is\n"
    "  named with the reason on standard error, gets no output file, and makes the exit 1;\n"
    "  usage errors exit 2. Playback's PlaybackDelay does not slow a conversion.\n";

// One input file and what became of it. The worker that takes the job writes it. The main thread
// reads the atomics while the workers run, for the progress line, and the plain fields only after
// joining them. The atomics make the type immovable, so jobs are held by pointer.
struct Job {
  std::string path;
  std::atomic<uint64_t> position{0};
  std::atomic<uint64_t> size{0};
  std::atomic<bool> done{false};
  int exit_code = 0;
  std::optional<std::string> failure;
  std::string output_name;  // empty when the output file could not be created
  bool skipped = false;     // done by an earlier run, as the manifest says
  bool damaged = false;     // converted, but damage after the valid records was skipped
  bool reported = false;    // refused, and named on standard error already
};

// Why a job did not convert fully; empty when it did.
std::string JobProblem(const Job& job) {
  // Skipped damage is not a problem here: a damaged but converted file gives an empty text and so
  // a successful manifest entry.
  return job.failure.value_or("");
}

// The headless host, reporting how far the file has played each time the loop looks for a
// message (on the converting thread, so the program state is read where it is changed).
class ConversionHost final : public orvolt::HeadlessHost {
 public:
  // Keeps references only, so the program and the job must outlive the host.
  ConversionHost(const orvolt::Program& program, Job& job) : program_(program), job_(job) {}
  std::optional<orvolt::Message> TakeMessage() override {
    // Relaxed order is enough, as the two numbers only feed the progress bar and no other data
    // depends on them.
    job_.position.store(program_.playback.position, std::memory_order_relaxed);
    job_.size.store(program_.playback.size, std::memory_order_relaxed);
    return HeadlessHost::TakeMessage();
  }

 private:
  const orvolt::Program& program_;
  Job& job_;
};

// threads: the beamformer's share of the CPUs, so that parallel conversions do not each start a
// worker for every CPU.
void Convert(Job& job, const std::string& kind_switch, int threads) {
  // Each conversion has a program of its own, so parallel jobs do not share playback or output
  // state through it.
  auto program = orvolt::MakeProgram();
  program->run.batch = true;
  program->run.display_unseen = true;
  program->settings_file.quiet = true;  // said once for the whole run
  // Set before StartUp, which runs the conversion.
  orvolt::SetBeamformerThreads(*program, threads);
  ConversionHost host(*program, job);
  // The same two words a user would give on the program's command line, such as "FILE.Q91 /p".
  const std::vector<std::string> arguments = {job.path, kind_switch};
  job.exit_code = orvolt::StartUp(*program, host, arguments);
  job.failure = orvolt::CommandLineConversionFailure(
      *program, kind_switch == "/b" ? orvolt::ConversionSwitch::Beams : orvolt::ConversionSwitch::ProfilePoints);
  // A specific reason from the call above is kept; this general one is used only when the exit
  // code alone tells of a failure.
  if (!job.failure && job.exit_code != 0) job.failure = "not converted (not a readable .Q91 sonar data file)";
  // Copied out because the program ends with this function, while the manifest entry is written
  // after it.
  job.output_name =
      (kind_switch == "/b" ? program->output_files.beam : program->output_files.profile).name;
  // Stored last, so a thread that sees done also sees the results written before it.
  job.done.store(true);
}

// Draws one line over the previous one by starting with a carriage return. Files weigh the same
// whatever their size: with four files, one done and one half played, the fraction is 1.5 / 4 =
// 0.375, which gives 15 marks, 25 blanks, 37% and "1/4 files". The list must not be empty, as its
// size is a divisor.
void DrawProgress(const std::vector<std::unique_ptr<Job>>& jobs) {
  double fraction = 0.0;
  size_t done = 0;
  for (const auto& job : jobs) {
    const uint64_t size = job->size.load(std::memory_order_relaxed);
    // A finished job counts in full even if its position never moved, as with a skipped or refused
    // file.
    if (job->done.load()) {
      ++done;
      // Until playback reports a size it is 0; the test below avoids a division by it, and the
      // file counts as not begun.
      fraction += 1.0;
    } else if (size > 0) {
      fraction += double(job->position.load(std::memory_order_relaxed)) / double(size);
    }
  }
  fraction /= double(jobs.size());
  constexpr int kWidth = 40;
  const int filled = int(fraction * kWidth);
  // The precision cuts the string of marks to the filled part and the field width pads the rest,
  // so kWidth must match the 40 marks in the literal.
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %zu/%zu files", filled, "########################################",
               kWidth - filled, "", int(fraction * 100.0), done, jobs.size());
  std::fflush(stderr);
}

}  // namespace

// Checks the whole command line before touching a file, then lets a pool of workers take jobs from
// a shared counter while this thread draws progress. Failures are collected in the jobs and named
// after the join, so those messages come in the order of the command line and do not break the
// progress line.
int Convert(int argc, char** argv) {
  const Args args(argc, argv, {"help", "skip-done", "strict"});
  if (args.Has("help")) return Usage(kUsage, 0);
  if (const std::string problem =
          args.UsageProblem({"kind", "j", "threads", "manifest", "skip-done", "strict", "help"});
      !problem.empty())
    return UsageError("convert", problem);
  const std::string manifest = args.Get("manifest").value_or("");
  const bool skip_done = args.Has("skip-done");
  if (skip_done && manifest.empty()) return UsageError("convert", "--skip-done needs --manifest");
  const std::string kind = args.Get("kind").value_or("");
  // An absent --kind is told apart from a wrong one, so that each gets its own message.
  if (!args.Has("kind")) return UsageError("convert", "--kind p or --kind b is needed");
  if (kind != "p" && kind != "b") return UsageError("convert", "bad --kind '" + kind + "' (p or b)");
  long parallel = 1;
  if (args.Has("j") && !ParseInt(*args.Get("j"), 1, 256, parallel))
    return UsageError("convert", "bad -j '" + *args.Get("j") + "' (1..256)");
  // 0 stands for "not given", since an accepted value is at least 1.
  long threads_per_file = 0;
  if (args.Has("threads") && !ParseInt(*args.Get("threads"), 1, orvolt::kMaxBeamformerThreads, threads_per_file))
    return UsageError("convert", "bad --threads '" + *args.Get("threads") + "' (1.." +
                                     std::to_string(orvolt::kMaxBeamformerThreads) + ")");
  if (args.Positional().empty()) return UsageError("convert", "no FILE.Q91 given");
  const bool strict = args.Has("strict");

  {
    // What Orvolt.INI does not give every conversion is said once, not once a file.
    auto program = orvolt::MakeProgram();
    // This program is used only to load the settings and is dropped at the end of the block; the
    // ones that convert are set to quiet.
    orvolt::LoadDefaults(*program);
    orvolt::LoadSettings(*program);
  }
  // The list is complete before the first worker starts and does not change afterwards, so workers
  // can index it without a lock.
  std::vector<std::unique_ptr<Job>> jobs;
  for (const std::string& path : args.Positional()) {
    jobs.push_back(std::make_unique<Job>());
    jobs.back()->path = path;
  }
  const std::string kind_switch = "/" + kind;
  // No more workers than files: -j 8 with three files starts three, and the default thread share
  // is worked out for three, not eight.
  const long running = std::min<long>(parallel, long(jobs.size()));
  const int threads = threads_per_file > 0
                          ? int(threads_per_file)
                          : orvolt::DefaultBeamformerThreads(int(running));
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (long w = 0; w < running; ++w)
    workers.emplace_back([&] {
      // fetch_add hands each index to exactly one worker. A worker ends when its index is past the
      // list, so a long file does not hold up the others.
      for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
        Job& job = *jobs[i];
        // The expected name, needed before converting to look for earlier work; the manifest entry
        // of a converted file uses the name the program reports.
        const std::string output =
            orvolt::OutputFileName(job.path, kind == "p" ? orvolt::kProfilePointOutput : orvolt::kBeamOutput);
        if (skip_done && AlreadyDone(manifest, job.path, output)) {
          job.skipped = true;
          // Made as a successful entry and then given its own status, so the log tells a skipped
          // file from one converted in this run.
          ManifestEntry entry = FinishedEntry(job.path, output, true, "done before");
          entry.status = "skipped";
          AppendManifest(manifest, entry);
          job.done.store(true);
          // Leaves out the input check and the ordinary manifest entry below.
          continue;
        }
        // This call also sets job.damaged, which --strict looks at in the end. It has already
        // printed the reason for a refused file, hence the reported mark.
        if (std::string problem = CheckInput("convert", job.path, &job.damaged); !problem.empty()) {
          job.failure = std::move(problem);
          job.reported = true;
          job.done.store(true);
        } else {
          Convert(job, kind_switch, threads);
        }
        if (!manifest.empty()) {
          const std::string problem = JobProblem(job);
          // A failed append is only reported; it does not change the job's result or the exit
          // code. A refused file has an empty output name here.
          if (!AppendManifest(manifest, FinishedEntry(job.path, job.output_name, problem.empty(), problem)))
            std::fprintf(stderr, "q91tool convert: cannot append to %s\n", manifest.c_str());
        }
      }
    });

  // The bar is drawn only on a terminal, so redirected standard error holds messages alone.
  const bool progress = ::isatty(STDERR_FILENO) != 0;
  auto all_done = [&] {
    for (const auto& job : jobs)
      if (!job->done.load()) return false;
    return true;
  };
  // Without a bar there is nothing to poll for, and the thread goes straight to the joins.
  while (progress && !all_done()) {
    DrawProgress(jobs);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Joining is needed even when all jobs are done, because a worker appends its manifest line
  // after setting done. It also makes the plain job fields safe to read below.
  for (std::thread& worker : workers) worker.join();
  if (progress) {
    // The last draw in the loop may predate the last file's end, so the bar is brought to its
    // final state.
    DrawProgress(jobs);
    std::fputc('\n', stderr);
  }

  // With --strict a file that is both damaged and failed counts twice; that does no harm, as only
  // zero or not zero matters.
  int failures = 0;
  for (const auto& job : jobs) {
    if (job->skipped) continue;
    if (strict && job->damaged) ++failures;
    if (!job->failure) continue;
    ++failures;
    if (!job->reported)
      std::fprintf(stderr, "q91tool convert: %s: %s\n", job->path.c_str(), job->failure->c_str());
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace q91tool
