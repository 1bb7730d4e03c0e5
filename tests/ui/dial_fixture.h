// A main window with the panel dials placed for Sector mode, and the program they draw from.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/control_dials.h"
#include "ui/window_table.h"

namespace orvolt::test {

class DialFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host.CreateWindow(kMainWindow, WindowTable()[0].definition);
    program->settings.ip_address_sonar1 = "127.0.0.2";
    program->settings.ip_address_output1 = "127.0.0.3";
    program->display.drawing_palette = MakeDrawingPalette(0);
    program->settings.display_mode = DisplayMode::Sector;
    PlaceDials(program->dials, DisplayMode::Sector);
  }

  HeadlessHost host;
  std::unique_ptr<Program> program = MakeProgram();
};

}  // namespace orvolt::test
