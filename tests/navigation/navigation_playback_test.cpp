// Played records carry their navigation into the output records, and records without it give
// speed 0 there, not the speed the program starts with.
#include <cstring>

#include "datafiles/conversion.h"
#include "datafiles/playback_fixture.h"
#include "platform/device_context.h"
#include "support/file_bytes.h"
#include "ui/main_window.h"

namespace orvolt::test {
namespace {

Bytes RecordWithNavigation(int number, bool navigation) {
  Bytes r = MakeRecord(kDataType55, number);
  if (navigation) {
    // Navigation bytes 48..78 of the record: the two texts, speed x 10, course x 10.
    std::memcpy(r.data() + 48, " 12.34.56780 N", 14);
    std::memcpy(r.data() + 62, "045.06.70890 W", 14);
    r[76] = 45;
    StoreBE16(r.data() + 77, 1234);
  }
  return r;
}

class NavigationPlayback : public PlaybackFixture {
 protected:
  // Converts the file and returns (speed byte, course) of every output record.
  std::vector<std::pair<int, int>> Converted(const Bytes& file, int kind) {
    // A fresh program for every conversion: nothing carries over from the one before.
    TearDown();
    SetUp();
    const std::string in = Write("nav.Q91", file);
    program_->conversion.kind = kind;
    host_.QueueFileAnswer({in});
    ConvertFiles(*program_, host_);
    for (int i = 0; i < 100 && (program_->conversion.count > 0 || !program_->conversion.finished); ++i) Step();
    const std::string out = ReadBytes(OutputFileName(in, kind));
    std::vector<std::pair<int, int>> values;
    const auto* p = reinterpret_cast<const uint8_t*>(out.data());
    for (size_t at = 0; at + 64 <= out.size();) {
      const size_t length = kind == kProfilePointOutput ? LoadBE16(p + at + 4)
                                                        : (size_t(p[at + 4]) << 16 | size_t(LoadBE16(p + at + 5)));
      if (length == 0) break;
      values.emplace_back(p[at + 61], LoadBE16(p + at + 62));
      at += length;
    }
    return values;
  }
};

TEST_F(NavigationPlayback, OutputRecordsCarryTheRecordsSpeedOrZero) {
  for (const int kind : {kProfilePointOutput, kBeamOutput}) {
    SCOPED_TRACE(kind == kProfilePointOutput ? "Q9P" : "Q9B");
    const auto without = Converted(Join({RecordWithNavigation(0, false), RecordWithNavigation(1, false)}), kind);
    ASSERT_EQ(without.size(), 2u);
    for (const auto& [speed, course] : without) {
      EXPECT_EQ(speed, 0) << "no navigation data: speed 0, not the 3.0 kn of start-up";
      EXPECT_EQ(course, 0);
    }
    const auto with = Converted(Join({RecordWithNavigation(0, true), RecordWithNavigation(1, true)}), kind);
    ASSERT_EQ(with.size(), 2u);
    for (const auto& [speed, course] : with) {
      EXPECT_EQ(speed, 45) << "4.5 kn";
      EXPECT_EQ(course, 1234) << "123.4 degrees";
    }
  }
}

// The position, speed and course a played record shows stay on the panel through a repaint,
// although the next records, at the same speed and course, would not draw those again.
TEST_F(NavigationPlayback, TheRecordedNavigationSurvivesARepaint) {
  Open(Write("nav.Q91", Join({RecordWithNavigation(0, true), RecordWithNavigation(1, true)})));
  Step(2);
  auto shown = [&](const char* what, Point at, const char* text) {
    const Surface screen = host_.Screen(kMainWindow);
    Surface expected = screen;
    DeviceContext dc(expected, program_->display.drawing_palette.colors);
    dc.SelectFont(FontId::Interface);
    dc.SetTextColor(Color::Index(123));
    dc.SetBkColor(Color::Index(0));
    dc.TextOut(at.x, at.y, text);
    const Size size = dc.TextExtent(text);
    for (int y = at.y; y < at.y + size.height; ++y)
      for (int x = at.x; x < at.x + size.width; ++x)
        if (!(screen.At(x, y) == expected.At(x, y))) return testing::AssertionFailure() << what;
    return testing::AssertionSuccess();
  };
  auto needle = [&] { return host_.Screen(kMainWindow).At(963, 654) == program_->display.drawing_palette.colors[129]; };
  for (const char* when : {"as the records drew them", "after the repaint"}) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(shown("latitude", Point{893, 608}, " 12.34.567 N"));
    EXPECT_TRUE(shown("longitude", Point{889, 621}, "045.06.708 W"));
    EXPECT_TRUE(shown("speed", Point{889, 644}, "4.5 KTS"));
    EXPECT_TRUE(needle()) << "the course needle";
    MainWindowProc(*program_, host_, Message{MessageType::Paint, kMainWindow});
  }
}

}  // namespace
}  // namespace orvolt::test
