// Feeds arbitrary bytes to the .Q91 reader and the ping decode, as playback would meet them,
// and once more as a ping buffer straight from the head. Any out-of-bounds read, overflow or
// undefined behaviour is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "datafiles/sonar_file.h"
#include "program.h"

namespace {

// The program is large (beam arrays, a 60 MB history), so it is made once; every input starts
// from the same state of everything the reader and the decode touch.
orvolt::Program& Fresh() {
  static const std::unique_ptr<orvolt::Program> program = orvolt::MakeProgram();
  orvolt::Program& p = *program;
  p.head = {};
  p.settings = {};
  p.protocol = {};
  p.timing = {};
  p.file = {};
  p.gps.latitude = {};
  p.gps.longitude = {};
  p.gps.speed_knots = 3.0f;
  p.gps.course_deg = 0.0f;
  for (auto& row : p.element_samples.row) row.fill(0.0f);
  return p;
}

// The first byte picks the display and run modes the decode runs under.
void Configure(orvolt::Program& p, uint8_t mode) {
  p.settings.display_mode = (mode & 1) ? orvolt::DisplayMode::BeamTest : orvolt::DisplayMode::Sector;
  p.head.xdcr = (mode >> 1) & 1;
  p.settings.half_range = (mode >> 2) & 1;
  p.settings.run_mode = (mode >> 3) & 1 ? orvolt::RunMode::File : orvolt::RunMode::Head;
  p.head.range_index = (mode >> 4) % 17;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> bytes(data + 1, size - 1);

  orvolt::Program& program = Fresh();
  Configure(program, mode);
  // The reader never depends on what its buffers held before, so they outlive the runs.
  static const auto record = std::make_unique<orvolt::RecordBuffer>();
  static const auto frame = std::make_unique<std::array<uint8_t, orvolt::kFrameBufferSize>>();
  orvolt::MemorySource source(bytes);
  for (int step = 0; step < 64; ++step) {
    const orvolt::RecordRead read = orvolt::ReadNextRecord(source, *record, *frame);
    if (read.status != orvolt::ReadStatus::Record) break;
    orvolt::ApplyRecordHead(program, record->head);
    orvolt::TakeRecordPingBuffer(program, record->head, record->Record());
    orvolt::DecodePing(program);
  }

  // The same bytes as a ping buffer of the stated size, as the link would hand it over.
  orvolt::Program& live = Fresh();
  Configure(live, mode);
  orvolt::HeadProtocolState& p = live.protocol;
  p.ping_buffer_size = std::min(bytes.size(), orvolt::kMaxPingBufferSize);
  std::memcpy(p.ping_buffer.data(), bytes.data(), p.ping_buffer_size);
  if (p.ping_buffer_size >= 2) {
    p.expected_data_type = bytes[1];
    if (const orvolt::DataTypeInfo* type = orvolt::FindDataType(bytes[1])) p.nsamp = type->nsamp;
  }
  orvolt::DecodePing(live);
  return 0;
}
