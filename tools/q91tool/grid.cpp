// q91tool grid: a bathymetry grid of .Q91 files as a GeoTIFF, the profile points of every ping
// georeferenced and binned into square cells; or per-file partial grids listed in a manifest,
// merged later, so that a survey can be gridded a file at a time on many machines.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "args.h"
#include "beamforming/beam_formation.h"
#include "georef/depth_grid.h"
#include "georef/grid_picture.h"
#include "manifest.h"
#include "q91tool.h"
#include "survey.h"

namespace q91tool {

namespace {

using orvolt::georef::DepthGrid;
using orvolt::georef::PingFrame;
using orvolt::georef::Projection;

constexpr const char* kUsage =
    "usage: q91tool grid FILE.Q91... --cell METRES [--crs EPSG:NNNN] -o OUT.tif [-j N] [--threads N]\n"
    "       q91tool grid FILE.Q91... --cell METRES --crs EPSG:NNNN --manifest FILE [--skip-done]\n"
    "                    [-o OUT.tif]\n"
    "       q91tool grid --merge MANIFEST... --cell METRES --crs EPSG:NNNN -o OUT.tif\n"
    "  Plays each file once through the program's own pipeline, georeferences every profile point\n"
    "  (as q91tool export does) and bins its depth below the surface into square cells aligned\n"
    "  to whole multiples of the cell size. OUT.tif is a GeoTIFF with five Float32 bands: mean\n"
    "  depth, minimum, maximum, standard deviation and point count, -9999 where no point fell,\n"
    "  north up, tiled and compressed, with the CRS. Pings without a position are skipped and\n"
    "  counted. Settings come from Orvolt.INI in the current directory; nothing is sent.\n"
    "  --cell METRES  cell size in CRS units, 0.01..10000\n"
    "  --crs EPSG:NNNN  projected CRS (default: the UTM zone of the first file's first position)\n"
    "  -j N           grid up to N files at the same time (default 1)\n"
    "  --threads N    signal-chain threads per file, as in q91tool convert\n"
    "  --manifest FILE  write each file's partial grid (its sums) as FILE.grid.tif beside it and\n"
    "                 append a manifest line (see q91tool convert); with -o, then merge every\n"
    "                 partial the manifest lists as done into OUT.tif\n"
    "  --skip-done    skip an input whose partial grid still matches its manifest line\n"
    "  --strict       exit 1 also when a file had damage after its valid records\n"
    "  --merge        the positional arguments are manifests: merge the partial grids they list\n"
    "  --picture PIC.png  also draw the mean and the shoalest depth with a colour scale and the\n"
    "                 tracks (not with --manifest or --merge)\n"
    "  A file that cannot be played (missing, unreadable, a directory, empty, no valid record)\n"
    "  is named with the reason on standard error, is left out and makes the exit 1; damage\n"
    "  after valid records is named and skipped. Usage errors exit 2.\n";

// One input file and what came of it. While the workers run, the main thread reads only the
// atomics in progress and done; the plain fields belong to the worker that took the job and are
// read by Grid after the join. Jobs are held by pointer because an atomic member makes the struct
// impossible to move.
struct Job {
  std::string path;
  SurveyProgress progress;
  std::atomic<bool> done{false};
  std::string problem;  // empty when the file was gridded
  bool skipped = false;
  long pings = 0, unpositioned_pings = 0, unpositioned_points = 0;
  std::unique_ptr<DepthGrid> grid;
  orvolt::georef::Track track;  // the ping positions, for the picture
};

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "q91tool grid: %s\n", message.c_str());
  return code;
}

// Swaps an extension of three characters for the partial grid's: "a/line.Q91" gives
// "a/line.grid.tif", while "line.data" keeps its whole name and gives "line.data.grid.tif". The
// skip test, the writer and the manifest lines all call this, so they agree on the name.
std::string PartialName(const std::string& path) {
  std::string name = path;
  if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return name + ".grid.tif";
}

// Fills job.grid with one file's points and leaves the outcome in job.problem. The grid exists
// even when playing fails, so callers look at problem before they use it.
void GridFile(Job& job, const Projection& projection, double cell, int threads, bool keep_track) {
  job.grid = std::make_unique<DepthGrid>(cell);
  const bool read = PlaySurvey(
      job.path, threads,
      [&](const SurveyPing& p) {
        ++job.pings;
        if (!p.position) {
          // Without a position there is no frame to place the points in, so the whole ping is left
          // out and its points are counted for the message Grid prints.
          ++job.unpositioned_pings;
          job.unpositioned_points += long(p.points.size());
          return;
        }
        // The frame depends on the ping's pose alone, so one serves every point of the ping.
        const PingFrame frame(projection, p.Pose());
        if (keep_track) job.track.push_back(frame.Origin());
        for (const SurveyPoint& q : p.points) {
          const auto g = frame.At(q.across, q.depth);
          job.grid->Add(g.projected.easting, g.projected.northing, g.depth_below_surface_m);
        }
      },
      &job.progress);
  if (!read) job.problem = "not gridded (not a readable .Q91 sonar data file)";
}

void DrawProgress(const std::vector<std::unique_ptr<Job>>& jobs) {
  long played = 0, total = 0;
  size_t done = 0;
  for (const auto& job : jobs) {
    // Relaxed loads are enough here: the counts are only shown, and no other data is read on the
    // strength of them.
    played += job->progress.played.load(std::memory_order_relaxed);
    total += job->progress.total.load(std::memory_order_relaxed);
    done += job->done.load() ? 1 : 0;
  }
  std::fprintf(stderr, "\r%zu/%zu files, %ld/%ld records", done, jobs.size(), played, total);
  std::fflush(stderr);
}

// Runs the jobs on up to `running` workers, each with its own projection (PROJ contexts are not
// shared between threads), drawing progress on a terminal.
void RunJobs(std::vector<std::unique_ptr<Job>>& jobs, long running, int epsg, double cell, int threads,
             bool keep_tracks, const std::function<void(Job&)>& finished,
             const std::function<bool(Job&)>& skip) {
  // The shared counter hands each index to exactly one worker. With three jobs and two workers,
  // the indexes 0, 1 and 2 are worked on, and 3 and 4 end the two loops. A long file therefore
  // holds up only its own worker.
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (long w = 0; w < running; ++w)
    workers.emplace_back([&] {
      std::string error;
      const std::unique_ptr<Projection> projection = Projection::Create(epsg, error);
      for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
        Job& job = *jobs[i];
        // A skipped job is neither played nor passed to finished, so it has no grid, and its
        // manifest line is left to Grid.
        if (skip(job)) {
          job.skipped = true;
        } else {
          GridFile(job, *projection, cell, threads, keep_tracks);
          finished(job);
        }
        // This store comes last, after finished has written its results, because the progress loop
        // takes a set flag to mean that nothing more will happen to the job.
        job.done.store(true);
      }
    });
  JoinShowingProgress(
      workers,
      [&] { return std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job->done.load(); }); },
      [&] { DrawProgress(jobs); });
}

int WriteGrid(const DepthGrid& grid, int epsg, const std::string& out) {
  std::string error;
  if (!orvolt::georef::WriteDepthGeoTiff(grid, epsg, out, error)) return Fail(out + ": " + error, 1);
  const auto e = grid.Extent();
  std::printf("%s: %llu points in %zu cells of %g m, %lld x %lld\n", out.c_str(),
              static_cast<unsigned long long>(grid.PointCount()), grid.CellsUsed(), grid.Cell(),
              static_cast<long long>(e.cols), static_cast<long long>(e.rows));
  return 0;
}

// Adds up the partial grids in one DepthGrid and writes it. The first manifest or partial that
// cannot be read ends the merge with exit code 1, before WriteGrid is reached, so OUT.tif is never
// written from only some of the partials.
int MergeManifests(const std::vector<std::string>& manifests, int epsg, double cell, const std::string& out) {
  DepthGrid grid(cell);
  for (const std::string& manifest : manifests) {
    // DoneOutputs hands back just a list, so this check is what tells an unreadable manifest from
    // one with nothing done in it.
    if (::access(manifest.c_str(), R_OK) != 0) return Fail(manifest + ": " + std::strerror(errno), 1);
    for (const std::string& partial : DoneOutputs(manifest)) {
      std::string error;
      if (!orvolt::georef::ReadPartialGrid(partial, epsg, grid, error)) return Fail(error, 1);
    }
  }
  return WriteGrid(grid, epsg, out);
}

}  // namespace

// Checks the options before any input is opened, then goes one of two ways. With --merge it only
// adds up partials. Otherwise it sifts the inputs, settles the projection, runs the jobs and
// gathers their grids on the main thread. Without a manifest the grids are merged in memory; with
// one they go to disk file by file and OUT.tif is built from there.
int Grid(int argc, char** argv) {
  const Args args(argc, argv, {"help", "skip-done", "merge", "strict"});
  if (args.Has("help")) return Usage(kUsage, 0);
  if (const std::string problem = args.UsageProblem({"cell", "crs", "o", "j", "threads", "manifest",
                                                     "skip-done", "merge", "picture", "strict", "help"});
      !problem.empty())
    return UsageError("grid", problem);
  double cell = 0.0;
  if (!args.Has("cell")) return UsageError("grid", "--cell METRES is needed");
  if (!ParseDouble(*args.Get("cell"), 0.01, 10000.0, cell))
    return UsageError("grid", "bad --cell '" + *args.Get("cell") + "' (0.01..10000)");
  long parallel = 1;
  if (args.Has("j") && !ParseInt(*args.Get("j"), 1, 256, parallel))
    return UsageError("grid", "bad -j '" + *args.Get("j") + "' (1..256)");
  // Zero means the option was not given, and the default is worked out below once the number of
  // workers is known.
  long threads_per_file = 0;
  if (args.Has("threads") &&
      !ParseInt(*args.Get("threads"), 1, orvolt::kMaxBeamformerThreads, threads_per_file))
    return UsageError("grid", "bad --threads '" + *args.Get("threads") + "'");
  const std::string manifest = args.Get("manifest").value_or("");
  const std::string out = args.Get("o").value_or("");
  const bool merge = args.Has("merge");
  const bool skip_done = args.Has("skip-done");
  const bool strict = args.Has("strict");
  if (args.Positional().empty()) return UsageError("grid", merge ? "no MANIFEST given" : "no FILE.Q91 given");
  if (skip_done && manifest.empty()) return UsageError("grid", "--skip-done needs --manifest");
  if (merge && !manifest.empty()) return UsageError("grid", "--merge does not go with --manifest");
  if (manifest.empty() && out.empty()) return UsageError("grid", "-o OUT.tif is needed");
  if (args.Has("picture") && (merge || !manifest.empty()))
    return UsageError("grid", "--picture does not go with --manifest or --merge");
  // Partials from separate runs can only be added up in one common CRS, so it has to be named here
  // and is not picked from the first position.
  if ((merge || !manifest.empty()) && !args.Has("crs"))
    return UsageError("grid", "--crs EPSG:NNNN is needed with --manifest and --merge");

  std::unique_ptr<Projection> projection;
  std::string error;
  if (args.Has("crs") && !ProjectionOption(*args.Get("crs"), projection, error))
    return UsageError("grid", error);
  if (merge) return MergeManifests(args.Positional(), projection->Epsg(), cell, out);

  // Inputs that cannot be played are named here, once, and left out.
  int failures = 0;
  std::vector<std::unique_ptr<Job>> jobs;
  for (const std::string& path : args.Positional()) {
    bool damaged = false;
    if (const std::string problem = CheckInput("grid", path, &damaged); !problem.empty()) {
      ++failures;
      // The failure gets its own manifest line, with no output name, so the manifest accounts for
      // this input too.
      if (!manifest.empty()) AppendManifest(manifest, FinishedEntry(path, "", false, problem));
      continue;
    }
    // With --strict a damaged file is still gridded from its valid records; it only turns the exit
    // code to 1.
    if (damaged && strict) ++failures;
    jobs.push_back(std::make_unique<Job>());
    jobs.back()->path = path;
  }
  if (jobs.empty()) return 1;
  if (!projection) {
    std::optional<orvolt::georef::GeoPosition> first;
    // Files are tried in the order given until one has a position, so a first file without any
    // does not stop the run. The order of the arguments can thus decide the UTM zone.
    for (size_t i = 0; i < jobs.size() && !first; ++i) first = FirstPosition(jobs[i]->path);
    if (!first) return Fail("no file has a position: nothing to grid", 1);
    projection = Projection::Create(orvolt::georef::UtmZoneEpsg(*first), error);
    if (!projection) return Fail(error, 1);
    std::printf("CRS %s, the UTM zone of the first position\n", projection->Describe().c_str());
  }
  const int epsg = projection->Epsg();
  // No more workers than files: -j 8 with three files gives 3, and the default thread count per
  // file is then worked out for 3 running at once instead of 8.
  const long running = std::min<long>(parallel, long(jobs.size()));
  const int threads =
      threads_per_file > 0 ? int(threads_per_file) : orvolt::DefaultBeamformerThreads(int(running));

  const auto skip = [&](Job& job) {
    return skip_done && AlreadyDone(manifest, job.path, PartialName(job.path));
  };
  // Runs on the worker that gridded the file, so with -j 4 up to four calls can be under way at
  // once. It may touch its own job and AppendManifest, but no other state that changes.
  const auto finished = [&](Job& job) {
    if (manifest.empty()) return;
    const std::string partial = PartialName(job.path);
    std::string write_error;
    // A write error goes into job.problem before the manifest entry is built, so the line says the
    // file failed and Grid counts it below.
    if (job.problem.empty() && !orvolt::georef::WritePartialGrid(*job.grid, epsg, partial, write_error))
      job.problem = "cannot write " + partial + ": " + write_error;
    // The sums are on disk by now, or the file has failed. Freeing them here means that memory
    // holds only the grids of files still in work, however long the list is.
    job.grid.reset();
    if (!AppendManifest(manifest, FinishedEntry(job.path, partial, job.problem.empty(), job.problem)))
      std::fprintf(stderr, "q91tool grid: cannot append to %s\n", manifest.c_str());
  };
  const std::string picture = args.Get("picture").value_or("");
  RunJobs(jobs, running, epsg, cell, threads, !picture.empty(), finished, skip);

  // Stays empty when there is a manifest, since finished has released each job's grid by then.
  DepthGrid grid(cell);
  for (auto& job : jobs) {
    // A file done in an earlier run is no failure and has no grid in memory; its partial reaches
    // OUT.tif through the manifest.
    if (job->skipped) {
      ManifestEntry entry = FinishedEntry(job->path, PartialName(job->path), true, "done before");
      entry.status = "skipped";
      AppendManifest(manifest, entry);
      continue;
    }
    if (!job->problem.empty()) {
      std::fprintf(stderr, "q91tool grid: %s: %s\n", job->path.c_str(), job->problem.c_str());
      ++failures;
      continue;
    }
    if (job->unpositioned_pings > 0)
      std::fprintf(stderr, "q91tool grid: %s: %ld of %ld pings without position skipped, %ld points\n",
                   job->path.c_str(), job->unpositioned_pings, job->pings, job->unpositioned_points);
    // All workers have been joined, so merging needs no lock. Each grid is dropped straight after,
    // which keeps the peak memory down.
    if (job->grid) grid.Merge(*job->grid);
    job->grid.reset();
  }
  if (!picture.empty()) {
    std::vector<orvolt::georef::Track> tracks;
    for (auto& job : jobs) tracks.push_back(std::move(job->track));
    const std::string title = "Depth below the surface, " + projection->Describe();
    // When no point fell in the grid, no picture is drawn and this is not taken as an error.
    if (!grid.Empty() && !orvolt::SavePng8(picture, orvolt::georef::DrawGridPicture(grid, tracks, title)))
      return Fail(picture + ": cannot write", 1);
  }
  // With a manifest the partials are read back from disk, so OUT.tif also covers files that this
  // run skipped or that earlier runs added to the same manifest.
  if (!out.empty()) {
    const int written =
        manifest.empty() ? WriteGrid(grid, epsg, out) : MergeManifests({manifest}, epsg, cell, out);
    if (written != 0) return written;
  }
  // Files that failed make the exit code 1 even though the output from the others has been
  // written.
  return failures == 0 ? 0 : 1;
}

}  // namespace q91tool
