// The Q9P, Q9B and Q9Z output records and their writes to the output files.
#pragma once

namespace orvolt {

struct Program;
class Host;

void WriteProfilePointRecord(Program& program, Host& host);
void WriteBeamRecord(Program& program, Host& host);

}  // namespace orvolt
