/*
 * Paints the main window's panel into a recording host and compares pixels, text cells and program
 * state with worked values. The fixture creates the windows, builds a program with the palette of
 * table 0 and lays the panel out for Sector mode. A test then changes settings on that program,
 * repaints or calls one drawing function, and reads the window surface back. Colours are compared
 * as entries of the palette the program holds at that moment, so a test that changes the palette
 * changes what it expects too. The dials move with the display mode, so a mode change has to go
 * through a layout before the next paint.
 */
#include "ui/control_panel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/color_tables.h"
#include "model/menu_ids.h"
#include "platform/device_context.h"
#include "program.h"
#include "support/recording_host.h"
#include "ui/main_window.h"
#include "ui/mode_switch.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

class ControlPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    // Every window: the position readout also plots on the track plotter.
    for (const WindowTableEntry& entry : WindowTable()) host_.CreateWindow(entry.id, entry.definition);
    program_ = MakeProgram();
    program_->display.drawing_palette = MakeDrawingPalette(0);
    // With the port off, a paint in Head mode leaves out the navigation labels. Cases that want
    // them turn the port on or go to File mode.
    program_->settings.com_port_gps_enable = false;
    Use(DisplayMode::Sector);
  }

  // LayOutPanel() writes the layout and the dial table together, so the hit rectangles and centres
  // match the mode once this returns. Setting display_mode alone does not call it.
  void Use(DisplayMode mode) {
    program_->settings.display_mode = mode;
    LayOutPanel(program_->panel.layout, program_->dials, mode);
  }

  // Fills the surface with a colour the panel never uses, then paints.
  const Surface& Paint(const Rect& area = {}) {
    host_.WindowSurface(kMainWindow).Fill(Rgb{1, 2, 3});
    // The default empty rectangle stands for the whole window. A pixel still holding the fill
    // colour afterwards was not reached by the paint.
    PaintMainWindow(*program_, host_, area);
    return host_.WindowSurface(kMainWindow);
  }

  Rgb Entry(int index) const { return program_->display.drawing_palette.colors[size_t(index)]; }
  // Reads the surface the drawing functions work on. What was presented is a separate copy,
  // host_.Screen(), and is checked by itself where presenting matters.
  Rgb At(int x, int y) { return host_.WindowSurface(kMainWindow).At(x, y); }

  // The cell of text at (x, y) is exactly that text in fg on bg in the font.
  testing::AssertionResult TextAt(int x, int y, std::string_view text, uint8_t fg, uint8_t bg,
                                  FontId font = FontId::System) {
    // The expected picture starts as a copy of the actual one and gets the text drawn over it. If
    // the same text is already there in the same font and colours, drawing it again changes
    // nothing. Otherwise some pixel in the cell differs.
    const Surface& actual = host_.WindowSurface(kMainWindow);
    Surface expected = actual;
    DeviceContext dc(expected, program_->display.drawing_palette.colors);
    dc.SelectFont(font);
    dc.SetTextColor(Color::Index(fg));
    dc.SetBkColor(Color::Index(bg));
    dc.TextOut(x, y, text);
    const Size size = dc.TextExtent(text);
    // Only the extent of the text is compared, so neighbouring drawing does not matter. An extent
    // of zero width compares nothing, so a case with empty text needs pixel checks of its own.
    for (int j = y; j < y + size.height; ++j)
      for (int i = x; i < x + size.width; ++i)
        if (!(actual.At(i, j) == expected.At(i, j)))
          return testing::AssertionFailure() << "\"" << text << "\" differs at (" << i << ", " << j << ")";
    return testing::AssertionSuccess();
  }

  test::RecordingHost host_;
  std::unique_ptr<Program> program_;
};

TEST_F(ControlPanelTest, LayOutPanelPlacesTheDialsOfEachMode) {
  struct Case {
    DisplayMode mode;
    int first_x;
    bool persistence;
  };
  // The dials stand 70 pixels apart: 402, 472, 542 and 612, or 437, 507 and 577 in Profile mode,
  // where three are shown.
  for (const Case& c : {Case{DisplayMode::Sector, 402, true}, Case{DisplayMode::Linear, 402, true},
                        Case{DisplayMode::Perspective, 402, true}, Case{DisplayMode::BeamTest, 402, true},
                        Case{DisplayMode::Profile, 437, false}}) {
    SCOPED_TRACE(int(c.mode));
    Use(c.mode);
    const PanelLayout& layout = program_->panel.layout;
    for (int i = 0; i < (c.persistence ? 4 : 3); ++i) {
      const int x = c.first_x + 70 * i;
      // The right and bottom edges lie outside the rectangle: 55 pixels around the centre, 375 to
      // 429 for x = 402. The next dial starts at 445, so 15 pixels between two dials belong to
      // neither.
      EXPECT_EQ(program_->dials.dial[size_t(i)].hit, (Rect{x - 27, 631, x + 28, 686}));
      EXPECT_EQ(DialOrigin(*program_, Dial(i)), (Point{x, 658}));
    }
    EXPECT_EQ(program_->dials[Dial::Persistence].shown, c.persistence) << "no Persistence dial in Profile mode";
    EXPECT_EQ(layout.line_height, 13);
    EXPECT_EQ(layout.arrow_bitmap, (Size{16, 16}));
  }
}

TEST_F(ControlPanelTest, ADisplayModeSwitchLaysThePanelOutAgain) {
  // No ping has run here, so the test itself supplies the weights, the sector angle and the beam
  // count before it switches.
  FillInterpolationWeights(program_->display);
  program_->geometry.sector_angle_deg = 120.0f;
  program_->geometry.beam_count = 480;
  // Only the setting is changed by hand. Going through Use() would lay the panel out here and hide
  // a switch that does not.
  program_->settings.display_mode = DisplayMode::Profile;
  SwitchDisplayMode(*program_, host_);
  EXPECT_EQ(DialOrigin(*program_, Dial::Range), (Point{437, 658}));
  EXPECT_FALSE(program_->dials[Dial::Persistence].shown);
  program_->settings.display_mode = DisplayMode::Sector;
  SwitchDisplayMode(*program_, host_);
  EXPECT_EQ(DialOrigin(*program_, Dial::Range), (Point{402, 658}));
}

TEST_F(ControlPanelTest, PaintFillsThePanelAndDrawsTheColourScale) {
  Paint();
  EXPECT_EQ(At(0, 0), Entry(0));
  EXPECT_EQ(At(1015, 721), Entry(0));
  EXPECT_EQ(At(1005, 605), Entry(0));
  // 109 rows, 605..713, from 118 down by 118/109 a row.
  for (int x : {1006, 1013}) {
    EXPECT_EQ(At(x, 605), Entry(118));
    // The entry is cut, not rounded: 118 - 1.083 = 116.917 gives 116. The last row, 108 steps
    // down, comes to 1.083 and gives 1.
    EXPECT_EQ(At(x, 606), Entry(116));
    EXPECT_EQ(At(x, 713), Entry(1));
  }
  // The scale covers columns 1006 to 1013. These three pixels lie just right of it, above it and
  // below it.
  EXPECT_EQ(At(1014, 605), Entry(0));
  EXPECT_EQ(At(1006, 604), Entry(0));
  EXPECT_EQ(At(1006, 714), Entry(0));
}

TEST_F(ControlPanelTest, PaintDrawsTheReadoutLabelsOfTheGridStyleAndNavigation) {
  struct Case {
    GridStyle style;
    RunMode run_mode;
    bool gps;
    const char* range_label;
    const char* bearing_label;
    bool navigation;
  };
  // Navigation labels need the GPS port in Head mode but appear in File mode even with the port
  // off, which the third case shows.
  const Case cases[] = {
      {GridStyle::Circular, RunMode::Head, false, "RNG:", "BRG:", false},
      {GridStyle::Rectangular, RunMode::Head, true, "HOR:", "VER:", true},
      {GridStyle::Circular, RunMode::File, false, "RNG:", "BRG:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range_label + std::string(c.navigation ? " with navigation" : ""));
    program_->modes.grid_style = c.style;
    program_->settings.run_mode = c.run_mode;
    program_->settings.com_port_gps_enable = c.gps;
    Paint();
    EXPECT_TRUE(TextAt(844, 680, c.range_label, 122, 0));
    EXPECT_TRUE(TextAt(844, 698, c.bearing_label, 122, 0));
    if (c.navigation) {
      EXPECT_TRUE(TextAt(844, 608, "LAT:", 122, 0));
      EXPECT_TRUE(TextAt(844, 626, "LNG:", 122, 0));
      EXPECT_TRUE(TextAt(844, 644, "SPD:", 122, 0));
    } else {
      // Four blanks give a cell of pure background, so any ink of a label in it fails the check.
      EXPECT_TRUE(TextAt(844, 608, "    ", 122, 0)) << "no navigation labels";
    }
  }
}

TEST_F(ControlPanelTest, PaintDrawsTheModeDependentElements) {
  // Sector with background removal: the three reference buttons, raised.
  program_->display.remove_background = true;
  Paint();
  for (int top : {636, 660, 684}) {
    // The button covers x 225 to 344 and 22 rows from its top. The highlight lies one pixel inside
    // the top left corner, the shadow one pixel inside the bottom right.
    EXPECT_EQ(At(225, top), Entry(125)) << top;       // outline
    EXPECT_EQ(At(226, top + 1), Entry(123)) << top;   // highlight
    EXPECT_EQ(At(343, top + 20), Entry(121)) << top;  // shadow
    EXPECT_EQ(At(230, top + 10), Entry(122)) << top;  // face
    EXPECT_EQ(At(345, top), Entry(0)) << top;         // 120 wide
  }
  // The caption of the third button, top 684, is centred in the 120 pixels and starts two rows
  // below the top.
  EXPECT_TRUE(TextAt(225 + (120 - GetFont(FontId::Interface).TextExtent("Clear Image").width) / 2, 686,
                     "Clear Image", 125, 122, FontId::Interface));
  Use(DisplayMode::Linear);
  Paint();
  // Background removal is still on, so it is the mode alone that keeps the buttons away. Entry 0
  // also shows that the paint covered the fill colour here.
  EXPECT_EQ(At(225, 636), Entry(0)) << "buttons only in Sector mode";

  // Profile with the waterfall: frame, colour bar, ticks and their labels.
  Use(DisplayMode::Profile);
  program_->settings.profile_waterfall = true;
  program_->settings.profile_waterfall_offset = 20;
  program_->settings.profile_waterfall_span = 200;
  program_->range.range = 30.0f;
  Paint();
  EXPECT_EQ(At(430, 61), Entry(122));
  EXPECT_EQ(At(931, 580), Entry(122));
  EXPECT_EQ(At(942, 181), Entry(118));
  EXPECT_EQ(At(951, 580), Entry(0));
  EXPECT_EQ(At(952, 300), Entry(0));
  // The second tick: ticks are 80 rows apart from 181 on, and each covers x 954 to 959.
  EXPECT_EQ(At(954, 261), Entry(122));
  EXPECT_EQ(At(959, 261), Entry(122));
  EXPECT_EQ(At(960, 261), Entry(0));
  // start 0.002 x 20 x 30 = 1.2 m, step 0.2 x (0.002 x 220 x 30 - 1.2) = 2.4 m
  EXPECT_TRUE(TextAt(964, 174, "1.2 M", 122, 0));
  // The fifth label: 1.2 + 4 x 2.4 = 10.8, and 4 x 80 = 320 rows below the first one at 174.
  EXPECT_TRUE(TextAt(964, 494, "10.8 M", 122, 0));
  program_->settings.units = Units::Feet;
  Paint();
  // 1.2 m x 3.28 = 3.94, shown with one decimal. A plain factor of 3 would give 3.6.
  EXPECT_TRUE(TextAt(964, 174, "3.9 FT", 122, 0));
}

TEST_F(ControlPanelTest, HalfRangeArrowOnlyInFileModeAtTheMinimumRange) {
  const Rect arrow{362, 687, 378, 703};  // Range dial (402, 658): x - 40, y + 29
  auto arrow_pixels = [&] {
    std::vector<Rgb> pixels;
    for (int y = arrow.top; y < arrow.bottom; ++y)
      for (int x = arrow.left; x < arrow.right; ++x) pixels.push_back(At(x, y));
    return pixels;
  };
  // 16 x 16 pixels of the arrow bitmap, all in the panel's colour.
  const std::vector<Rgb> blank(256, Entry(0));
  program_->head.range_index = program_->head_limits.min_range_index;
  Paint();
  EXPECT_EQ(arrow_pixels(), blank) << "Head mode";
  program_->settings.run_mode = RunMode::File;
  Paint();
  // The down arrow is kept as it was painted and compared with later paints, so the test does not
  // depend on the bitmap's shape.
  const std::vector<Rgb> down = arrow_pixels();
  EXPECT_NE(down, blank);
  program_->settings.half_range = true;
  Paint();
  EXPECT_NE(arrow_pixels(), down) << "the up arrow while on half range";
  // Half range is still set here, so the range index alone has to suppress the arrow.
  program_->head.range_index += 1;
  Paint();
  EXPECT_EQ(arrow_pixels(), blank) << "above the minimum range";
}

TEST_F(ControlPanelTest, PaintKeepsToTheInvalidatedPart) {
  host_.WindowSurface(kMainWindow).Fill(Rgb{1, 2, 3});
  // The left edge belongs to the rectangle, so column 999 is the nearest one that must keep the
  // fill colour. The range label at (844, 680) is well outside.
  PaintMainWindow(*program_, host_, Rect{1000, 600, 1016, 620});
  EXPECT_EQ(At(1006, 605), Entry(118));
  EXPECT_EQ(At(999, 605), (Rgb{1, 2, 3}));
  EXPECT_EQ(At(844, 680), (Rgb{1, 2, 3}));
  EXPECT_EQ(host_.Screen(kMainWindow).At(1006, 605), Entry(118)) << "presented";
}

TEST_F(ControlPanelTest, ProfileDisplayReadoutNamesTheDisplayType) {
  struct Case {
    bool detection;
    int type;
    int artificial_bottom;
    const char* text;
  };
  // An artificial bottom value of 1 adds "-A" to the name. With point detection off there is no
  // text, whatever the type.
  const Case cases[] = {{true, 0, 0, "High Mix"},
                        {true, 1, 1, "Med Mix-A"},
                        {true, 2, 0, "Low Mix"},
                        {true, 3, 1, "Points Only-A"},
                        {false, 0, 0, ""}};
  for (const Case& c : cases) {
    program_->settings.profile_point_detection = c.detection;
    program_->settings.profile_display_type = c.type;
    program_->settings.profile_point_type = c.artificial_bottom;
    // Refilled for each case, so the checks below see what this one call drew and not the box of
    // the case before.
    host_.WindowSurface(kMainWindow).Fill(Rgb{1, 2, 3});
    DrawProfileDisplayReadout(*program_, host_);
    const int width = GetFont(FontId::Interface).TextExtent(c.text).width;
    // The text is right-aligned to end at x = 1012, so its start moves with its measured width.
    EXPECT_TRUE(TextAt(1012 - width, 1, c.text, 122, 0, FontId::Interface)) << c.text;
    // The box is cleared from x = 950 even when the text is empty, as in the last case, so an
    // earlier name cannot stay on the screen.
    EXPECT_EQ(At(950, 13), Entry(0)) << c.text;
    EXPECT_EQ(At(1014, 0), Entry(0)) << c.text;
    EXPECT_EQ(At(949, 0), (Rgb{1, 2, 3})) << c.text;
  }
}

TEST_F(ControlPanelTest, HoldTogglesByButtonAndKeyAndGreysXdcr) {
  auto button = [&] {
    std::vector<Rgb> pixels;
    for (int y = 652; y < 668; ++y)
      for (int x = 668; x < 684; ++x) pixels.push_back(At(x, y));
    return pixels;
  };
  Paint();
  const std::vector<Rgb> up = button();
  struct Step {
    Message message;
    bool hold;
  };
  // The steps share one program, so each expected value follows from the step before. Presses at
  // opposite inner corners switch HOLD on and off, two on the left and top edges change nothing,
  // and then the key toggles it in either letter case.
  const Step steps[] = {
      {Message{MessageType::LeftDown, kMainWindow, 0, Point{669, 653}}, true},
      {Message{MessageType::LeftDown, kMainWindow, 0, Point{683, 667}}, false},
      {Message{MessageType::LeftDown, kMainWindow, 0, Point{668, 660}}, false},  // bounds are exclusive
      {Message{MessageType::LeftDown, kMainWindow, 0, Point{676, 652}}, false},
      {Message{MessageType::Char, kMainWindow, 'h'}, true},
      {Message{MessageType::Char, kMainWindow, 'H'}, false},
  };
  for (const Step& s : steps) {
    MainWindowProc(*program_, host_, s.message);
    EXPECT_EQ(program_->run.hold, s.hold) << s.message.point.x << "," << s.message.point.y;
    EXPECT_EQ(program_->menu.IsGreyed(kMenuXdcrUp), s.hold);
    EXPECT_EQ(program_->menu.IsGreyed(kMenuXdcrDown), s.hold);
    // No step calls Paint(), so the button has to be redrawn by the toggle itself.
    EXPECT_EQ(button() == up, !s.hold) << "the button shows the state";
  }
  Paint();
  EXPECT_EQ(button(), up);
  ToggleHold(*program_, host_);
  Paint();
  EXPECT_NE(button(), up) << "a paint draws the pressed button while on";

  // File mode: the Xdcr items stay greyed when HOLD goes off.
  program_->settings.run_mode = RunMode::File;
  program_->menu.Enable(kMenuXdcrUp, false);
  program_->menu.Enable(kMenuXdcrDown, false);
  // HOLD is on from the toggle above, so this call switches it off. In Head mode that enables the
  // two items again, as the steps showed.
  ToggleHold(*program_, host_);
  EXPECT_FALSE(program_->run.hold);
  EXPECT_TRUE(program_->menu.IsGreyed(kMenuXdcrUp));
  EXPECT_TRUE(program_->menu.IsGreyed(kMenuXdcrDown));
}

TEST_F(ControlPanelTest, EntryFieldShowsNameTypedTextAndUnit) {
  struct Case {
    int field;
    const char* typed;
    Units units;
    const char* text;
  };
  // The unit setting changes the range text only; gain stays in dB even with feet selected. A
  // question mark stands for text not typed yet, and field 0 means no open field and gives an
  // empty string.
  const Case cases[] = {
      {1, "", Units::Meters, "Range: ? M"},
      {1, "100", Units::Feet, "Range: 100 FT"},
      {1, "5", Units::Yards, "Range: 5 YDS"},
      {2, "12", Units::Feet, "Gain: 12 dB"},
      {3, "5.5", Units::Meters, "Display: 5.5 %"},
      {4, "600", Units::Meters, "Persistence: 600 sec"},
      {0, "", Units::Meters, ""},
  };
  for (const Case& c : cases) {
    program_->panel.entry.field = c.field;
    // Cleared first because the copy below brings no terminator: "5" written over the "100" of the
    // case before would read "500".
    program_->panel.entry.text = {};
    std::memcpy(program_->panel.entry.text.data(), c.typed, std::strlen(c.typed));
    char buffer[40];
    EXPECT_EQ(EntryFieldText(program_->panel, c.units, buffer), c.text);
  }
}

TEST_F(ControlPanelTest, EntryFieldDrawsItsBoxAndClosingErasesAllOfIt) {
  Paint();
  program_->panel.entry.field = 4;
  std::memcpy(program_->panel.entry.text.data(), "600", 3);
  DrawEntryField(*program_, host_, true);
  // The box runs from x = 698 up to this column, which lies just outside it. The text starts at
  // 700.
  const int right = 703 + GetFont(FontId::System).TextExtent("Persistence: 600 sec").width;
  EXPECT_EQ(At(698, 651), Entry(125));        // outline
  EXPECT_EQ(At(right - 1, 667), Entry(125));  // to (703 + width, 655 + line height)
  EXPECT_EQ(At(699, 652), Entry(123));        // fill
  EXPECT_EQ(At(right, 660), Entry(0));
  EXPECT_TRUE(TextAt(700, 653, "Persistence: 600 sec", 125, 123));
  EXPECT_EQ(host_.Screen(kMainWindow).At(699, 652), Entry(123)) << "presented";

  // A shorter text leaves nothing of the longer box behind.
  std::memcpy(program_->panel.entry.text.data(), "6\0\0", 3);
  program_->panel.entry.field = 2;
  DrawEntryField(*program_, host_, true);
  EXPECT_TRUE(TextAt(700, 653, "Gain: 6 dB", 125, 123));
  // Left over from the longer box, this pixel held the fill, entry 123. It is now painted over
  // with entry 125, the outline's colour, not with the panel's entry 0.
  EXPECT_EQ(At(right - 2, 660), Entry(125));

  CloseEntryField(*program_, host_);
  EXPECT_EQ(program_->panel.entry.field, 0);
  EXPECT_EQ(program_->panel.entry.text[0], 0);
  // Closing covers the widest box drawn, not just the last one, and one row more than the box, 651
  // to 668.
  for (int y = 651; y < 669; ++y)
    for (int x : {698, 760, 817, right - 1}) EXPECT_EQ(At(x, y), Entry(125)) << x << "," << y;
  EXPECT_EQ(At(698, 669), Entry(0));
}

TEST_F(ControlPanelTest, StatusLineShowsTheClockOrTheFilesTime) {
  std::array<char, 32> line{};
  // Day and time fields are padded to two digits. The last two values, milliseconds and weekday,
  // leave no trace in the line.
  FormatClockLine(LocalTime{2026, 3, 5, 7, 8, 9, 250, 4}, line);
  EXPECT_STREQ(line.data(), "05-MAR-2026  07:08:09");
  FormatClockLine(LocalTime{1999, 12, 31, 23, 59, 58, 0, 5}, line);
  EXPECT_STREQ(line.data(), "31-DEC-1999  23:59:58");

  Paint();
  std::memcpy(program_->file.date_text.data(), "01-JUN-2025", 11);
  std::memcpy(program_->file.time_text.data(), "12:34:56", 8);
  ShowDateTime(*program_, host_);
  EXPECT_TRUE(TextAt(10, 698, "01-JUN-2025  12:34:56", 123, 0));

  // With this table the status text is drawn in entry 121 instead of 123. The setting and the
  // palette are changed together so that they agree.
  program_->settings.color_table = kRevGreyTable;
  program_->display.drawing_palette = MakeDrawingPalette(kRevGreyTable);
  SetStatusText(program_->panel, "");
  DrawStatusLine(*program_, host_);
  EXPECT_TRUE(TextAt(10, 698, "                     ", 121, 0)) << "an empty status erases the old text";

  // This reads the real clock, so only the form can be checked: 11 characters of date, two blanks
  // and 8 of time make 21.
  UpdateClock(*program_, host_);
  EXPECT_EQ(std::strlen(program_->panel.status_text.data()), 21u);
  EXPECT_TRUE(TextAt(10, 698, program_->panel.status_text.data(), 121, 0));
  EXPECT_EQ(program_->panel.hundredths[0], '.');
  EXPECT_EQ(std::strlen(program_->panel.milliseconds.data()), 4u);
}

TEST_F(ControlPanelTest, NavigationReadoutsFollowTheFix) {
  GpsFix& gps = program_->gps;
  std::memcpy(gps.latitude.data(), " 12.34.56780 N", 14);
  std::memcpy(gps.longitude.data(), "045.06.70890 W", 14);
  gps.speed_knots = 3.5f;
  gps.course_deg = 90.0f;
  const FontId font = FontId::Interface;
  const int h = GetFont(font).height();  // the panel's text line height

  ShowPositionReadout(*program_, host_, true);
  EXPECT_TRUE(TextAt(893, 608, "No Satellites", 127, 0, font)) << "Head mode without a valid fix";
  EXPECT_TRUE(TextAt(889, 608 + h, "No Satellites", 127, 0, font));
  ShowSpeedReadout(*program_, host_, true);
  EXPECT_TRUE(TextAt(889, 644, "No Satellites", 127, 0, font));

  gps.valid = true;
  ShowPositionReadout(*program_, host_, true);
  // The last two digits of the minutes are cut, not rounded: 56780 becomes 567 and, in the
  // longitude, 70890 becomes 708.
  EXPECT_TRUE(TextAt(893, 608, " 12.34.567 N*", 123, 0, font));
  EXPECT_TRUE(TextAt(889, 608 + h, "045.06.708 W", 123, 0, font));
  // The same fix again: the mark alternates from call to call, and a blank takes its place so that
  // the old one is overwritten.
  ShowPositionReadout(*program_, host_, true);
  EXPECT_TRUE(TextAt(893, 608, " 12.34.567 N ", 123, 0, font)) << "the mark blinks";
  ShowSpeedReadout(*program_, host_, true);
  EXPECT_TRUE(TextAt(889, 644, "3.5 KTS", 123, 0, font));
  ShowCourseReadout(*program_, host_);
  // The two points lie 7 pixels right of and above the disc's centre at (960, 652), so a course of
  // 90 degrees may colour only the first.
  EXPECT_EQ(At(967, 652), Entry(129)) << "needle to the east";
  EXPECT_EQ(At(960, 645), Entry(121)) << "disc, no needle to the north";

  // The fix is still valid, so the argument alone selects "n/a". The blanks pad it to 13
  // characters, as many as the latitude with its mark.
  ShowPositionReadout(*program_, host_, false);
  EXPECT_TRUE(TextAt(893, 608, "n/a          ", 127, 0, font));
  ShowSpeedReadout(*program_, host_, false);
  EXPECT_TRUE(TextAt(889, 644, "n/a", 127, 0, font));
}

TEST_F(ControlPanelTest, PushButtonsAndBackgroundMessage) {
  Paint();
  DrawPushButton(*program_, host_, 225, 636, 120, 22, false, "Build Reference");
  EXPECT_EQ(At(226, 637), Entry(121)) << "pressed: shadow along the top";
  EXPECT_EQ(At(343, 656), Entry(122)) << "and no shadow at the bottom right";
  const int width = GetFont(FontId::Interface).TextExtent("Build Reference").width;
  // A pressed button moves its caption one pixel right and one down: 639 here against 638 when
  // raised.
  EXPECT_TRUE(TextAt(225 + (120 - width) / 2 + 1, 639, "Build Reference", 125, 122, FontId::Interface));
  DrawPushButton(*program_, host_, 225, 636, 120, 22, true, "Build Reference");
  EXPECT_EQ(At(226, 637), Entry(123));
  EXPECT_EQ(At(342, 655), Entry(121));
  EXPECT_TRUE(TextAt(225 + (120 - width) / 2, 638, "Build Reference", 125, 122, FontId::Interface));

  const std::string_view text = "Building Background Reference....";
  // 508 is the middle of the 1016 pixel wide window.
  const int x = 508 - GetFont(FontId::Interface).TextExtent(text).width / 2;
  ShowBackgroundMessage(*program_, host_, text);
  EXPECT_TRUE(program_->panel.background_message_shown);
  EXPECT_TRUE(TextAt(x, 22, text, 123, 125, FontId::Interface));
  // Hiding draws the text in its own background colour, so it needs the same text as the showing
  // call to cover the same cell.
  HideBackgroundMessage(*program_, host_, text);
  EXPECT_FALSE(program_->panel.background_message_shown);
  EXPECT_TRUE(TextAt(x, 22, text, 125, 125, FontId::Interface));
}

}  // namespace
}  // namespace orvolt
