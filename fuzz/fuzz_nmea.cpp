// Feeds arbitrary bytes to the GPS input's line buffer and sentence parser with each position
// type, as a receiver or a noisy line would deliver them. Any out-of-bounds access or undefined
// behaviour is a finding, and so is a composed text that breaks its fixed layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "navigation/nmea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int type = 0; type < 3; ++type) {
    orvolt::GpsFix fix;
    orvolt::NmeaLineBuffer line;
    for (size_t i = 0; i < size; ++i) {
      const auto sentence = line.Push(data[i]);
      if (!sentence) continue;
      if (!orvolt::ApplyNmeaSentence(fix, *sentence, type).position_composed) continue;
      const auto& lat = fix.latitude;
      const auto& lon = fix.longitude;
      if (lat[0] != ' ' || lat[3] != '.' || lat[6] != '.' || lat[12] != ' ' || lon[3] != '.' || lon[6] != '.' ||
          lon[12] != ' ' || (lat[13] != 'N' && lat[13] != 'S') || (lon[13] != 'E' && lon[13] != 'W'))
        std::abort();
    }
  }
  return 0;
}
