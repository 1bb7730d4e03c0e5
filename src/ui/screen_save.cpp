#include "ui/screen_save.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"
#include "ui/main_window.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

constexpr Rgb kFrameFace{192, 192, 192};
constexpr Rgb kFrameShadow{128, 128, 128};
constexpr Rgb kFrameLight{255, 255, 255};
constexpr Rgb kCaption{0, 0, 128};
constexpr Rgb kCaptionText{255, 255, 255};
constexpr Rgb kMenuText{0, 0, 0};
constexpr Rgb kMenuGreyText{128, 128, 128};
// Pixels on either side of an item's text, so an item takes its text width plus 14.
constexpr int kMenuItemPadding = 7;

Point TopLeft(const Rect& r) { return Point{r.left, r.top}; }

// The raised edge of a frame: light on the top and left, shadow on the bottom and right.
void DrawEdge(DeviceContext& dc, const Rect& r) {
  dc.FillRect(Rect{r.left, r.top, r.right, r.top + 1}, Color::FromRgb(kFrameLight));
  dc.FillRect(Rect{r.left, r.top, r.left + 1, r.bottom}, Color::FromRgb(kFrameLight));
  // Drawn after the light strips, so the corner pixels they share at the top right and bottom left
  // end up in shadow.
  dc.FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, Color::FromRgb(kFrameShadow));
  dc.FillRect(Rect{r.right - 1, r.top, r.right, r.bottom}, Color::FromRgb(kFrameShadow));
}

void DrawCaption(DeviceContext& dc, const Rect& bar, const std::string& title) {
  dc.FillRect(bar, Color::FromRgb(kCaption));
  dc.SelectFont(FontId::System);
  dc.SetBkMode(BackgroundMode::Transparent);
  dc.SetTextColor(Color::FromRgb(kCaptionText));
  const int height = dc.GetTextMetrics().height;
  // Keeps a title wider than the bar from running over the frame; the clip is lifted again because
  // the same context draws the later parts.
  dc.SetClipRect(bar);
  dc.TextOut(bar.left + 4, bar.top + (bar.Height() - height) / 2, title);
  dc.ResetClip();
}

// Lays the top-level items out from left to right. Deleted items and separators take no room, and
// greyed ones keep their place but get grey ink for both text and underline.
void DrawMenuBar(DeviceContext& dc, const Rect& bar, const std::vector<MenuNode>& items) {
  dc.FillRect(bar, Color::FromRgb(kFrameFace));
  dc.SelectFont(FontId::Interface);
  dc.SetBkMode(BackgroundMode::Transparent);
  const int height = dc.GetTextMetrics().height;
  dc.SetClipRect(bar);
  int x = bar.left;
  for (const MenuNode& item : items) {
    if (item.deleted || item.kind == MenuNode::Kind::Separator) continue;
    std::string text;
    int underline = -1;  // the accelerator letter's position in text
    for (size_t i = 0; i < item.text.size(); ++i) {
      // An ampersand marks the next letter as the accelerator and is dropped: "&File" gives "File"
      // with underline 0. A doubled one gives a plain ampersand and no underline, and a lone one
      // at the very end is kept as text.
      if (item.text[i] == '&' && i + 1 < item.text.size()) {
        if (item.text[i + 1] != '&') underline = int(text.size());
        ++i;
      }
      text += item.text[i];
    }
    const Color ink = Color::FromRgb(item.greyed ? kMenuGreyText : kMenuText);
    dc.SetTextColor(ink);
    const int y = bar.top + (bar.Height() - height) / 2;
    dc.TextOut(x + kMenuItemPadding, y, text);
    if (underline >= 0) {
      // The underline runs between the widths of the text before the letter and the text through
      // it, less one pixel on the right, on the lowest row of the text height.
      const int from = x + kMenuItemPadding + dc.TextExtent(std::string_view(text).substr(0, size_t(underline))).width;
      const int to = x + kMenuItemPadding +
                     dc.TextExtent(std::string_view(text).substr(0, size_t(underline) + 1)).width;
      dc.FillRect(Rect{from, y + height - 1, to - 1, y + height}, ink);
    }
    x += dc.TextExtent(text).width + 2 * kMenuItemPadding;
  }
  dc.ResetClip();
}

void CopySurface(Surface& to, Point at, const Surface& from) {
  // Clips to the destination, then shifts back into source coordinates. With at.x = -5 the area
  // starts at column 0 and copying starts at source column 5, so a child window partly outside the
  // buffer is cut, not written out of bounds.
  const Rect area = Intersect(Rect{at.x, at.y, at.x + from.width(), at.y + from.height()}, to.Bounds());
  for (int y = area.top; y < area.bottom; ++y)
    std::copy(from.Row(y - at.y) + (area.left - at.x), from.Row(y - at.y) + (area.right - at.x),
              to.Row(y) + area.left);
}

// A window's frame (edge and face) and caption, at its screen size with the outer top-left at
// origin; the caption strip lies between the frame's edge and the top of the client area.
void DrawChildWindow(DeviceContext& dc, Surface& buffer, Host& host, WindowId id, Point origin) {
  const Rect screen = host.WindowScreenRect(id);
  const Point client = host.ClientOrigin(id);
  const Point offset{client.x - screen.left, client.y - screen.top};
  const Rect outer{origin.x, origin.y, origin.x + screen.Width(), origin.y + screen.Height()};
  dc.FillRect(outer, Color::FromRgb(kFrameFace));
  DrawEdge(dc, outer);
  DrawCaption(dc, Rect{outer.left + offset.x, outer.top + offset.x, outer.right - offset.x, origin.y + offset.y},
              host.WindowTitle(id));
  CopySurface(buffer, Point{origin.x + offset.x, origin.y + offset.y}, host.WindowSurface(id));
}

bool EndsWith(const std::string& lower, std::string_view extension) {
  // The name must be longer than the extension, so a bare ".png" does not count.
  return lower.size() > extension.size() && lower.compare(lower.size() - extension.size(), extension.size(),
                                                          extension) == 0;
}

}  // namespace

Surface RenderMainWindow(Program& program, Host& host) {
  Surface buffer(kScreenSaveWidth, kScreenSaveHeight, Rgb{0, 0, 0});
  DeviceContext dc(buffer, program.display.drawing_palette.colors);

  // Frame, caption, menu bar and client area one below the other, as the desktop shows them. A
  // host whose window is its menu bar and client area, the desktop's decorations lying outside,
  // gets them added around; one that draws its own menu bar gives its picture, which the menu
  // model would only approximate.
  const SystemMetrics metrics = host.Metrics();
  const Rect screen = host.WindowScreenRect(kMainWindow);
  const Point client = host.ClientOrigin(kMainWindow);
  const Size client_size = host.ClientSize(kMainWindow);
  const Surface menu_picture = host.MenuBarPicture(kMainWindow);
  const int frame = std::max(client.x - screen.left, metrics.border);
  const int menu_top = frame + metrics.caption_height;
  const int menu_height = menu_picture.height() > 0 ? menu_picture.height() : metrics.menu_height;
  const Point picture_client{frame, menu_top + menu_height};
  const Rect outer{0, 0, client_size.width + 2 * frame, picture_client.y + client_size.height + frame};
  dc.FillRect(outer, Color::FromRgb(kFrameFace));
  DrawEdge(dc, outer);
  DrawCaption(dc, Rect{frame, frame, outer.right - frame, menu_top}, host.WindowTitle(kMainWindow));
  const Rect menu_bar{frame, menu_top, outer.right - frame, picture_client.y};
  if (menu_picture.height() > 0) {
    CopySurface(buffer, TopLeft(menu_bar), menu_picture);
  } else {
    DrawMenuBar(dc, menu_bar, program.menu.Snapshot());
  }
  CopySurface(buffer, picture_client, host.WindowSurface(kMainWindow));

  // Child windows lie inside the main window's client area and show in it.
  for (const WindowTableEntry& entry : WindowTable()) {
    if (entry.definition.kind != WindowKind::Child || !host.IsWindowVisible(entry.id)) continue;
    const Rect child = host.WindowScreenRect(entry.id);
    DrawChildWindow(dc, buffer, host, entry.id,
                    Point{picture_client.x + child.left - client.x, picture_client.y + child.top - client.y});
  }
  return buffer;
}

IndexedPicture ScreenPicture(const Program& program, const Surface& window) {
  const DrawingPalette& palette = program.display.drawing_palette;
  IndexedPicture picture;
  picture.width = kScreenSaveWidth;
  picture.height = kScreenSaveHeight;
  picture.colors_used = kScreenSaveColorsUsed;
  for (size_t i = 0; i < 256; ++i) {
    const Rgb c = palette.colors[i];
    picture.colors[i] = BitmapColor{c.b, c.g, c.r, palette.flags[i]};
  }
  picture.pixels.resize(size_t(kScreenSaveWidth) * kScreenSaveHeight);
  // A window holds few distinct colours: remember the last answers.
  constexpr size_t kCacheSize = 4096;
  // The start value has bits above the 24 a pixel keeps after masking, so no pixel can match an
  // unused slot and the first use of each slot does a real lookup.
  std::vector<uint32_t> cached_color(kCacheSize, 0xFFFFFFFFu);
  std::vector<uint8_t> cached_index(kCacheSize, 0);
  for (int y = 0; y < kScreenSaveHeight; ++y) {
    uint8_t* out = picture.pixels.data() + size_t(y) * kScreenSaveWidth;
    for (int x = 0; x < kScreenSaveWidth; ++x) {
      uint32_t p = 0;
      if (x < window.width() && y < window.height()) p = window.Row(y)[x] & 0xFFFFFFu;
      // Folds the upper 12 bits onto the lower 12: 0x808080 goes to slot 0x888. Colours that share
      // a slot just replace each other, which costs time but never gives a wrong index, as the
      // full colour is compared.
      const size_t slot = (p ^ (p >> 12)) % kCacheSize;
      if (cached_color[slot] != p) {
        cached_color[slot] = p;
        cached_index[slot] = NearestPaletteIndex(palette.colors, UnpackRgb(p));
      }
      out[x] = cached_index[slot];
    }
  }
  return picture;
}

int SaveScreen(Program& program, Host& host) {
  FileDialogRequest request;
  request.title = std::string(kSaveScreenTitle);
  request.filter_name = "BITMAP File    (*.BMP)";
  request.pattern = "*.BMP";
  request.default_extension = "BMP";
  request.overwrite_prompt = true;
  const std::optional<std::string> chosen = host.SaveFileDialog(kMainWindow, request);
  if (!chosen || chosen->empty()) return 0;
  // The path keeps its case: on this system a lower-cased name is another file.
  std::string lower = *chosen;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes beyond ASCII can be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const bool png = EndsWith(lower, ".png");
  if (!png && !EndsWith(lower, ".bmp")) {
    host.ShowMessage(kMainWindow, kSaveScreenExtensionMessage, kSaveScreenTitle, MessageIcon::Warning);
    return 0;
  }

  // Painting through the window procedure brings the surface up to date, so what the file dialog
  // left undrawn does not reach the picture.
  MainWindowProc(program, host, Message{MessageType::Paint, kMainWindow});
  const IndexedPicture picture = ScreenPicture(program, RenderMainWindow(program, host));
  const bool saved = png ? SavePng8(*chosen, picture) : SaveBitmap8(*chosen, picture);
  return saved ? 1 : 0;
}

}  // namespace orvolt
