#include <cstdlib>
#include <new>

#include "beamforming/signal_chain.h"

namespace orvolt {

namespace {

// The history is 60 MB: calloc hands out zero pages that cost nothing until a ping writes them.
ShotHistory* AllocateHistory() {
  void* memory = std::calloc(1, sizeof(ShotHistory));
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<ShotHistory*>(memory);
}

void FreeHistory(ShotHistory* history) {
  std::free(history);
}

}  // namespace

ShotAverage::ShotAverage() : history(AllocateHistory(), FreeHistory) {}

}  // namespace orvolt
