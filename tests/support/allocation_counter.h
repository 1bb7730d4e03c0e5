// Counts heap allocations across the whole test binary that uses it, so that a test can show
// that a stretch of code allocates nothing: the binary's operator new is replaced by one that
// counts (calling AllocationCount pulls the replacement into the binary).
#pragma once

namespace orvolt::test {

long AllocationCount();

}  // namespace orvolt::test
