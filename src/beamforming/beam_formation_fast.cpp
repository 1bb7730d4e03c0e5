// The fast beamformer. The value g * w(h) * X of each formed beam and sample depends only on the
// demodulated channels and the steering, so it is computed eight samples per vector, beams spread
// over the worker threads. Then every addition and ghost subtraction that lands in a row is done
// by the task that owns the row, beam by beam in the reference's order: a cell's result depends
// only on the order of the operations on that cell, and within one beam a cell takes its
// subtractions in increasing j, as the reference's sample loop gives them. Where each beam touches
// only its own row and its mirror row (Wide, Normal, Narrow), one task forms, applies and finishes
// a few rows with their mirrors in one go; otherwise all values are formed first and the rows are
// applied and finished in blocks. Every lane performs the reference's scalar operations in the
// same order, so the image is bit-identical.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "beamforming/beam_formation.h"
#include "beamforming/beam_formation_stages.h"
#include "beamforming/demodulation.h"
#include "beamforming/profile_detection.h"
#include "beamforming/steering.h"
#include "beamforming/vector_kernels.h"
#include "platform/usable_cpus.h"
#include "platform/worker_pool.h"
#include "program.h"

namespace orvolt {

namespace {

// True when every pass-0 beam i adds only to row i and subtracts ghosts only from row
// nbeams - 1 - i (one pass, one copy, one ghost row at offset 0) and no row is its own mirror.
bool MirrorPairsOnly(const BeamPlan& plan, int nbeams) {
  const BeamPass& pass = plan.passes[0];
  return plan.pass_count == 1 && pass.step == 1 && pass.steer_offset == 0 && pass.copies == 1 &&
         pass.ghost_count == 1 && pass.ghosts[0].mirror_offset == 0 && nbeams % 2 == 0;
}

}  // namespace

struct BeamformerWorkspace {
  // Values of every pass, row = beam index; calloc keeps untouched pages free.
  struct Values {
    std::array<BeamImage, 3> pass;
  };
  std::unique_ptr<Values, void (*)(Values*)> values{nullptr, [](Values* v) { std::free(v); }};
  std::array<BeamScan, kMaxBeams> scans;  // the detection's per-beam part, done as rows finish
  std::unique_ptr<WorkerPool> pool;       // made at the first ping unless set before
  const VectorKernelTable* kernels = &VectorKernels();
};

void BeamformerWorkspaceDeleter::operator()(BeamformerWorkspace* workspace) const {
  delete workspace;
}

std::unique_ptr<BeamformerWorkspace, BeamformerWorkspaceDeleter> MakeBeamformerWorkspace() {
  std::unique_ptr<BeamformerWorkspace, BeamformerWorkspaceDeleter> w(new BeamformerWorkspace);
  void* memory = std::calloc(1, sizeof(BeamformerWorkspace::Values));
  if (memory == nullptr) throw std::bad_alloc();
  w->values.reset(static_cast<BeamformerWorkspace::Values*>(memory));
  return w;
}

// More workers than CPUs only take turns on them, and a late worker holds up the ping.
int DefaultBeamformerThreads(int sharers) {
  sharers = std::max(sharers, 1);
  if (const char* text = std::getenv("ORVOLT_THREADS")) {
    char* end = nullptr;
    const long threads = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && threads >= 1 && threads <= kMaxBeamformerThreads)
      return std::max(1, int(threads) / sharers);
  }
  return std::clamp(UsableCpus() / sharers, 1, kDefaultBeamformerThreads);
}

void SetBeamformerThreads(Program& program, int threads) {
  BeamformerWorkspace& w = *program.signal.workspace;
  const int wanted = threads > 0 ? std::min(threads, kMaxBeamformerThreads) : DefaultBeamformerThreads();
  if (w.pool && w.pool->Threads() == wanted) return;
  w.pool = std::make_unique<WorkerPool>(wanted);
  program.display.threads = w.pool.get();
}

void RunSignalTasks(Program& program, int count, void (*task)(void*, int), void* context) {
  WorkerPool* pool = program.signal.workspace->pool.get();
  if (pool != nullptr) {
    pool->RunTasks(count, task, context);
    return;
  }
  for (int t = 0; t < count; ++t) task(context, t);
}

void UseVectorKernels(Program& program, const VectorKernelTable& kernels) {
  program.signal.workspace->kernels = &kernels;
}

const VectorKernelTable& ProgramVectorKernels(const Program& program) {
  return *program.signal.workspace->kernels;
}

void ProcessPing(Program& program) {
  using namespace stages;
  SignalChain& chain = program.signal;
  BeamformerWorkspace& w = *chain.workspace;
  if (!w.pool) SetBeamformerThreads(program, 0);
  WorkerPool& pool = *w.pool;
  BeamImage& image = chain.beam_image;

  const PingSetup setup = BeginPing(program);
  if (pool.Threads() >= 4) {
    // Enough threads for the rows one by one: each element's two passes and its compression in
    // one task, with no hand-over between them.
    auto element = [&](int e) {
      // The beamformer's and the detection's threads read this element's rows during the last
      // ping: one store per cache line claims them all at once, before the passes reach them.
      // (Stores, not prefetches: a burst of prefetches is not sure to be carried out, and
      // measured slower here.) The passes overwrite the values.
      SignalChain& c = program.signal;
      const size_t row = size_t(e);
      for (float* r :
           {c.raw_iq.i[row].data(), c.raw_iq.q[row].data(), c.log_iq.i[row].data(), c.log_iq.q[row].data()})
        for (int j = 0; j < program.protocol.nsamp; j += 16) *static_cast<volatile float*>(r + j) = 0.0f;
      DemodulateElement(program, e);
    };
    pool.Run(kElementCount, element);
  } else {
    // Eight rows in vector lanes per pass: fewer instructions, but only two tasks per pass.
    auto first_pass = [&](int group) { DemodulateElementGroup(program, group, DemodulatorPass::Raw); };
    auto compress = [&](int e) { CompressElementRow(program, e); };
    auto second_pass = [&](int group) { DemodulateElementGroup(program, group, DemodulatorPass::Log); };
    pool.Run(kElementCount / 8, first_pass);
    pool.Run(kElementCount, compress);
    pool.Run(kElementCount / 8, second_pass);
  }
  BuildSteering(program);

  const int nbeams = setup.nbeams;
  const SteeringTable& table = chain.steering.table;
  const VectorKernelTable& kernels = *w.kernels;
  auto formed_beam = [&](const BeamPass& pass, BeamImage& values, int i) {
    const int steer = i + pass.steer_offset;
    return FormedBeam{table.cos_phi[size_t(steer)].data(),
                      table.sin_phi[size_t(steer)].data(),
                      values.row[size_t(i)].data(),
                      {nullptr, nullptr, nullptr}};
  };
  auto form_values = [&](const BeamPass& pass, const FormedBeam* beams, int count) {
    kernels.form_beam_values(chain.log_iq, beams, count, pass.window_begin, pass.window_end,
                             pass.kernel_first, pass.kernel_last, setup.plan.variant, setup.g);
  };

  // The ghosts read the averaging sum of other rows, so a row's averaging step waits until every
  // row whose ghosts it feeds is formed.
  PrepareAveraging(program);
  ShotAverage& avg = chain.shot_average;
  const FinishConstants k{setup.nsamp, setup.plan.clamp_upper, program.settings.gain_equalization,
                          program.settings.averaging_on, 1.0f / float(avg.n)};
  const float sector = program.geometry.sector_angle_deg;
  const float tilt = EqualizationTilt(program);
  BeamImage& slot = avg.history->slot[size_t(avg.k)];
  // The detection scans each row as soon as it is finished, while it is in the cache; only the
  // steps across beams wait for the whole image.
  const bool detect = program.settings.profile_point_detection;
  const DetectionConfig detection = detect ? MakeDetectionConfig(program) : DetectionConfig{};
  const DetectionMethod method = DetectionMethodFor(program.settings.profile_point_filter);
  auto finish = [&](int i) {
    kernels.finish_row(image.row[size_t(i)].data(), avg.sum.row[size_t(i)].data(), slot.row[size_t(i)].data(),
                       EqualizationDivisor(i, nbeams, sector, tilt), k);
    if (detect) ScanProfileBeams(detection, method, image.row, w.scans, i, i + 1);
  };

  if (MirrorPairsOnly(setup.plan, nbeams)) {
    // Beam i adds only to row i and subtracts only from row nbeams - 1 - i, reading ShotSum row i:
    // a row and its mirror depend on nothing else, so one task forms, applies and finishes both,
    // with the values still in the cache: in a few rows on the task's stack, which stay in the
    // core's cache from task to task.
    const BeamPass& pass = setup.plan.passes[0];
    const GhostRows& ghost = pass.ghosts[0];
    const int half = nbeams / 2;
    constexpr int kPairsPerTask = kMaxFormedBeams / 2;
    auto pairs = [&](int t) {
      const int r0 = t * kPairsPerTask, r1 = std::min(r0 + kPairsPerTask, half);
      int rows[kMaxFormedBeams];
      int count = 0;
      for (int r = r0; r < r1; ++r) rows[count++] = r;
      for (int r = r0; r < r1; ++r) rows[count++] = nbeams - 1 - r;
      auto formed = [&](int i) { return i >= pass.first_beam && i <= pass.last_beam; };
      FormedBeam beams[kMaxFormedBeams] = {};
      alignas(32) SampleRow values[kMaxFormedBeams];
      int formed_count = 0;
      for (int n = 0; n < count; ++n)
        if (formed(rows[n])) {
          // The rows this task writes next; other cores held them during the last ping.
          const size_t steer = size_t(rows[n] + pass.steer_offset);
          beams[formed_count++] = {table.cos_phi[steer].data(),
                                   table.sin_phi[steer].data(),
                                   values[n].data(),
                                   {avg.sum.row[size_t(rows[n])].data(), slot.row[size_t(rows[n])].data(),
                                    image.row[size_t(rows[n])].data()}};
        }
      form_values(pass, beams, formed_count);
      for (int n = 0; n < count; ++n) {
        const int r = rows[n], g = nbeams - 1 - r;
        float* row = image.row[size_t(r)].data();
        ZeroRows(image, r, r + 1, setup.nsamp);
        const bool add = formed(r), subtract = formed(g) && !Excluded(setup, g);
        // In the reference's beam order: the lower of r and g acts first.
        if (add && r < g) kernels.add_values(row, values[n].data(), pass.kernel_first, pass.kernel_last);
        if (subtract)
          kernels.subtract_ghosts(row, avg.sum.row[size_t(g)].data(), pass.kernel_first, pass.kernel_last,
                                  ghost.first_sample, ghost.last_sample);
        if (add && r > g) kernels.add_values(row, values[n].data(), pass.kernel_first, pass.kernel_last);
      }
      for (int n = 0; n < count; ++n) finish(rows[n]);
    };
    pool.Run((half + kPairsPerTask - 1) / kPairsPerTask, pairs);
  } else {
    for (int p = 0; p < setup.plan.pass_count; ++p) {
      const BeamPass& pass = setup.plan.passes[size_t(p)];
      BeamImage& values = w.values->pass[size_t(p)];
      const int formed =
          pass.last_beam >= pass.first_beam ? (pass.last_beam - pass.first_beam) / pass.step + 1 : 0;
      auto form = [&](int t) {
        const int n0 = t * kMaxFormedBeams;
        const int count = std::min(kMaxFormedBeams, formed - n0);
        FormedBeam beams[kMaxFormedBeams] = {};
        for (int b = 0; b < count; ++b)
          beams[b] = formed_beam(pass, values, pass.first_beam + (n0 + b) * pass.step);
        form_values(pass, beams, count);
      };
      pool.Run((formed + kMaxFormedBeams - 1) / kMaxFormedBeams, form);
    }
    // Every operation on a row is done by the task that owns the row, in the reference's order:
    // zero, add the values and subtract the ghosts beam by beam.
    const int row_chunk = 8;
    auto rows = [&](int t) {
      const int r0 = t * row_chunk, r1 = std::min(r0 + row_chunk, nbeams);
      ZeroRows(image, r0, r1, setup.nsamp);
      // Only beams that form these rows (i .. i + 3) or subtract ghosts from them
      // (nbeams - 1 - i + 0 .. 2) touch them: two runs of beam indices, taken in increasing order.
      int lo_a = r0 - 3, hi_a = r1 - 1, lo_b = nbeams - r1, hi_b = nbeams + 1 - r0;
      if (lo_b < lo_a) {
        std::swap(lo_a, lo_b);
        std::swap(hi_a, hi_b);
      }
      for (int p = 0; p < setup.plan.pass_count; ++p) {
        const BeamPass& pass = setup.plan.passes[size_t(p)];
        const BeamImage& values = w.values->pass[size_t(p)];
        auto apply = [&](int i) {
          if (i < pass.first_beam || i > pass.last_beam || (i - pass.first_beam) % pass.step != 0) return;
          for (int c = 0; c < pass.copies; ++c) {
            const int row = i + c;
            if (row >= r0 && row < r1)
              kernels.add_values(image.row[size_t(row)].data(), values.row[size_t(i)].data(),
                                 pass.kernel_first, pass.kernel_last);
          }
          if (Excluded(setup, i)) return;
          for (int g = 0; g < pass.ghost_count; ++g) {
            const GhostRows& ghost = pass.ghosts[size_t(g)];
            const int row = nbeams - 1 - i + ghost.mirror_offset;
            if (row >= r0 && row < r1)
              kernels.subtract_ghosts(image.row[size_t(row)].data(), avg.sum.row[size_t(i)].data(),
                                      pass.kernel_first, pass.kernel_last, ghost.first_sample,
                                      ghost.last_sample);
          }
        };
        for (int i = lo_a; i <= hi_a; ++i) apply(i);
        for (int i = std::max(lo_b, hi_a + 1); i <= hi_b; ++i) apply(i);
      }
    };
    pool.Run((nbeams + row_chunk - 1) / row_chunk, rows);
    auto finish_rows = [&](int t) {
      for (int i = t * row_chunk, end = std::min(i + row_chunk, nbeams); i < end; ++i) {
        // The history slot is the one part that comes from memory, a short run in a page of its
        // own per row, so each row would start with the memory's full latency: ask for the
        // start of the next row while this one is finished (the hardware follows on from there).
        if (i + 1 < end) PrefetchForWriting(slot.row[size_t(i + 1)].data(), 1024);
        finish(i);
      }
    };
    pool.Run((nbeams + row_chunk - 1) / row_chunk, finish_rows);
  }
  FinishAveraging(program);
  if (detect) DetectFromScans(program, detection, method, w.scans);
}

}  // namespace orvolt
