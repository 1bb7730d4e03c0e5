/*
 * Allocates the whole program state and sizes the six pixel-map tables to kDisplayPixels zeroed
 * entries.
 */
#include "program.h"

namespace orvolt {

std::unique_ptr<Program> MakeProgram() {
  auto program = std::make_unique<Program>();
  PixelMap& map = program->display.pixel_map;
  for (auto* v : {&map.ray, &map.beam, &map.sample}) v->assign(kDisplayPixels, 0);
  for (auto* v : {&map.w1, &map.w2, &map.w3}) v->assign(kDisplayPixels, 0);
  return program;
}

}  // namespace orvolt
