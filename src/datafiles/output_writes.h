// The output records of each ping appended to the open .Q9P and .Q9B files.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Build the record of the current ping and append it to the open .Q9P or .Q9B file in one write,
// then update the output status line. Only a complete record counts into bytes_written: a short
// write is cut back off the file, so the file stays a sequence of whole records, and a failed
// write changes nothing. A closed file writes nothing.
void WriteProfilePointRecord(Program& program, Host& host);
void WriteBeamRecord(Program& program, Host& host);

}  // namespace orvolt
