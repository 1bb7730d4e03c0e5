#include "datafiles/output_writes.h"

#include <sys/types.h>
#include <unistd.h>

#include "beamforming/output_records.h"
#include "datafiles/conversion.h"
#include "program.h"

namespace orvolt {

namespace {

// One write of the whole record; a partial record is cut back off so that readers never meet a
// torn record, and only complete records are counted.
void AppendRecord(OutputFile& file, const uint8_t* bytes, size_t size) {
  if (file.fd < 0) return;
  const off_t before = ::lseek(file.fd, 0, SEEK_CUR);
  const ssize_t written = ::write(file.fd, bytes, size);
  if (written == ssize_t(size)) {
    file.bytes_written += int64_t(size);
    return;
  }
  ++file.records_lost;
  if (written > 0 && before >= 0 && ::ftruncate(file.fd, before) == 0) ::lseek(file.fd, before, SEEK_SET);
}

}  // namespace

void WriteProfilePointRecord(Program& program, Host& host) {
  OutputFile& file = program.output_files.profile;
  if (!file.open) return;
  auto& buffer = program.output_records.profile;
  const size_t size = BuildProfilePointRecord(CurrentOutputHeader(program), program.signal.points,
                                              program.protocol.range_scale, buffer);
  AppendRecord(file, buffer.data(), size);
  ShowOutputStatus(program, host, kProfilePointOutput);
}

void WriteBeamRecord(Program& program, Host& host) {
  OutputFile& file = program.output_files.beam;
  if (!file.open) return;
  auto& buffer = program.output_records.beam;
  const size_t size = BuildBeamRecord(CurrentOutputHeader(program), program.beam_bytes, buffer);
  AppendRecord(file, buffer.data(), size);
  ShowOutputStatus(program, host, kBeamOutput);
}

}  // namespace orvolt
