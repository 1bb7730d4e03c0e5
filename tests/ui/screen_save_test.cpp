#include "ui/screen_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "imaging/color_tables.h"
#include "model/menu_ids.h"
#include "platform/byte_order.h"
#include "platform/device_context.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/loaded_program.h"
#include "support/work_dir.h"
#include "ui/main_window.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The picture as an independent reader sees it: 1024 x 768 RGB triplets, rows top-down.
Bytes DecodeWithImageMagick(const std::filesystem::path& path) {
  const std::string command = "/usr/bin/convert '" + path.string() + "' -depth 8 rgb:-";
  Bytes out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.insert(out.end(), chunk, chunk + n);
    ::pclose(pipe);
  }
  return out;
}

class ScreenSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = MakeProgram();
    test::LoadProgram(*program_, host_, dir_);
    host_.ShowWindow(kMainWindow);
    host_.SetWindowTitle(kMainWindow, "Orvolt Multibeam Sonar - survey");
  }

  // Marks that only a right placement reproduces: an exact palette colour at the main client's
  // top-left, a colour no entry has at the Playback window's (the main window's paint leaves it).
  void Mark() {
    DeviceContext dc(host_.WindowSurface(kMainWindow), program_->display.drawing_palette.colors);
    dc.FillRect(Rect{0, 0, 2, 20}, Color::Index(50));
    DeviceContext child(host_.WindowSurface(kPlaybackWindow), program_->display.drawing_palette.colors);
    child.FillRect(Rect{0, 0, 20, 10}, Color::FromRgb(1, 254, 3));
  }

  Point ClientOffset() {
    const Rect outer = host_.WindowScreenRect(kMainWindow);
    const Point client = host_.ClientOrigin(kMainWindow);
    return Point{client.x - outer.left, client.y - outer.top};
  }

  int Save(const std::string& name) {
    host_.QueueFileAnswer({dir_.File(name).string()});
    return SaveScreen(*program_, host_);
  }

  WorkDir dir_;
  HeadlessHost host_;
  std::unique_ptr<Program> program_;
};

TEST_F(ScreenSaveTest, BitmapLayoutAndPixelsAsAnIndependentReaderSeesThem) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  ShowRaiseAndUpdate(host_, kPlaybackWindow);
  ASSERT_EQ(Save("Shot.Bmp"), 1);  // the extension test ignores case
  const Bytes file = ReadAll(dir_.File("Shot.Bmp"));
  ASSERT_EQ(file.size(), 787510u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  const std::vector<std::pair<size_t, uint32_t>> fields = {
      {2, 787510}, {6, 0}, {10, 1078}, {14, 40}, {18, 1024}, {22, 768}, {30, 0}, {34, 786432},
      {38, 0},     {42, 0}, {46, 236}, {50, 0}};
  for (const auto& [offset, value] : fields) EXPECT_EQ(LoadLE32(file.data() + offset), value) << "offset " << offset;
  EXPECT_EQ(file[26] | file[27] << 8, 1);
  EXPECT_EQ(file[28] | file[29] << 8, 8);
  const DrawingPalette& palette = program_->display.drawing_palette;
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t* e = file.data() + 54 + 4 * i;
    ASSERT_EQ((Rgb{e[2], e[1], e[0]}), palette.colors[i]) << i;
    ASSERT_EQ(e[3], palette.flags[i]) << i;
  }

  const Point client = ClientOffset();
  // Every pixel of the window, mapped to its nearest entry, is what ImageMagick reads.
  Mark();
  ASSERT_EQ(Save("marked.bmp"), 1);
  const Bytes marked = ReadAll(dir_.File("marked.bmp"));
  const Bytes rgb = DecodeWithImageMagick(dir_.File("marked.bmp"));
  ASSERT_EQ(rgb.size(), size_t(1024 * 768 * 3));
  const Surface window = RenderMainWindow(*program_, host_);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const Rgb want = palette.colors[NearestPaletteIndex(palette.colors, window.At(x, y))];
      const uint8_t* got = rgb.data() + 3 * (size_t(y) * 1024 + size_t(x));
      ASSERT_EQ((Rgb{got[0], got[1], got[2]}), want) << x << "," << y;
    }
  const auto index_at = [&](int x, int y) { return marked[1078 + size_t(767 - y) * 1024 + size_t(x)]; };
  // The save repaints the main window first; the top of its colour scale is entry 118.
  EXPECT_EQ(index_at(client.x + 1006, client.y + 605), NearestPaletteIndex(palette.colors, palette.colors[118]));
  // The frame, caption and menu bar are there above the client area, not black.
  EXPECT_NE(index_at(client.x + 5, 1), index_at(1023, 767));
  EXPECT_NE(index_at(client.x + 40, client.y - 10), index_at(client.x + 40, client.y + 400));
  // The shown Playback window lies over the client area at its place.
  const Rect playback = host_.WindowScreenRect(kPlaybackWindow);
  const Rect main = host_.WindowScreenRect(kMainWindow);
  const Surface& playback_client = host_.WindowSurface(kPlaybackWindow);
  const Point playback_origin = host_.ClientOrigin(kPlaybackWindow);
  EXPECT_EQ(index_at(playback_origin.x - main.left + 2, playback_origin.y - main.top + 2),
            NearestPaletteIndex(palette.colors, Rgb{1, 254, 3}));
  EXPECT_EQ(index_at(playback_origin.x - main.left + 22, playback_origin.y - main.top + 12),
            NearestPaletteIndex(palette.colors, playback_client.At(22, 12)));
  EXPECT_LT(playback.right, 1024);

  // Only the two files are left: no temporary beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 3);  // and Orvolt.INI
}

TEST_F(ScreenSaveTest, PngHoldsTheSamePicture) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  Mark();
  ASSERT_EQ(Save("a.bmp"), 1);
  ASSERT_EQ(Save("a.PNG"), 1);
  const Bytes bmp = DecodeWithImageMagick(dir_.File("a.bmp"));
  ASSERT_EQ(bmp.size(), size_t(1024 * 768 * 3));
  EXPECT_EQ(DecodeWithImageMagick(dir_.File("a.PNG")), bmp);
}

TEST_F(ScreenSaveTest, ALargerWindowIsCutAtTheRightAndBottom) {
  host_.MoveWindow(kMainWindow, Rect{0, 0, 1300, 1000});
  ASSERT_EQ(Save("big.bmp"), 1);
  const Bytes file = ReadAll(dir_.File("big.bmp"));
  ASSERT_EQ(file.size(), 787510u);
  // The picture is the window's top-left 1024 x 768: its stored rows are those of the render,
  // bottom-up, and the colour scale near the right edge is kept.
  const IndexedPicture picture = ScreenPicture(*program_, RenderMainWindow(*program_, host_));
  for (int y : {0, 400, 767})
    EXPECT_TRUE(std::equal(picture.pixels.begin() + y * 1024, picture.pixels.begin() + (y + 1) * 1024,
                           file.begin() + 1078 + (767 - y) * 1024))
        << "row " << y;
  const Point client = ClientOffset();
  const DrawingPalette& palette = program_->display.drawing_palette;
  EXPECT_EQ(file[1078 + size_t(767 - client.y - 605) * 1024 + size_t(client.x + 1006)],
            NearestPaletteIndex(palette.colors, palette.colors[118]));
}

TEST_F(ScreenSaveTest, RefusalsWriteNothing) {
  struct Case {
    std::vector<std::string> answer;
    size_t messages;
  };
  const std::vector<Case> cases = {
      {{}, 0},                                                 // Cancel
      {{dir_.File("shot.jpg").string()}, 1},                   // wrong extension
      {{dir_.File("shotbmp").string()}, 2},                    // no extension at all
      {{dir_.File("missing/shot.bmp").string()}, 2},           // cannot be created: silent
  };
  for (const Case& c : cases) {
    host_.QueueFileAnswer(c.answer);
    EXPECT_EQ(SaveScreen(*program_, host_), 0);
    EXPECT_EQ(host_.messages.size(), c.messages);
  }
  ASSERT_EQ(host_.messages.size(), 2u);
  EXPECT_EQ(host_.messages[0].text, "File extension must be .BMP");
  EXPECT_EQ(host_.messages[0].caption, "Save Screen As");
  EXPECT_EQ(host_.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
  const FileDialogRequest& request = host_.file_requests.back();
  EXPECT_EQ(request.title, "Save Screen As");
  EXPECT_EQ(request.filter_name, "BITMAP File    (*.BMP)");
  EXPECT_EQ(request.pattern, "*.BMP");
  EXPECT_EQ(request.default_extension, "BMP");
  EXPECT_TRUE(request.overwrite_prompt);
}

TEST_F(ScreenSaveTest, MenuCommandSavesTheScreen) {
  host_.QueueFileAnswer({dir_.File("menu.bmp").string()});
  MainWindowProc(*program_, host_, Message{MessageType::Command, kMainWindow, kMenuSaveScreen});
  EXPECT_EQ(std::filesystem::file_size(dir_.File("menu.bmp")), 787510u);
}

}  // namespace
}  // namespace orvolt::test
