/*
 * Draws the start-up logo in code, works out where its inner picture belongs on the screen, and
 * hands the host a stretched copy. SplashLogo paints an indexed image with a margin on every side,
 * PlaceSplash works from sizes alone and takes the same margins off again, and ShowSplash joins
 * the two. They share the margin constants, so drawing and cropping stay in step.
 */
#include "acquisition/splash.h"

#include <cmath>
#include <string_view>

#include "platform/device_context.h"
#include "platform/host.h"
#include "platform/surface.h"

namespace orvolt {

namespace {

constexpr int kFrameLeft = 7, kFrameRight = 8, kFrameTop = 30, kFrameBottom = 32;
constexpr int kPictureWidth = 400, kPictureHeight = 240;

// The values are color table slots: SplashLogo fills each one before drawing by index, so a new
// ink needs an entry there too.
enum Ink : uint8_t { kFrame, kWater, kFan, kTitle, kEcho, kSubtitle };

void CentredText(DeviceContext& dc, FontId font, int centre_x, int y, std::string_view text) {
  // The font has to be selected before the text is measured, since the width depends on it.
  dc.SelectFont(font);
  dc.TextOut(centre_x - dc.TextExtent(text).width / 2, y, text);
}

}  // namespace

Image8 SplashLogo() {
  Image8 logo(kFrameLeft + kPictureWidth + kFrameRight, kFrameTop + kPictureHeight + kFrameBottom);
  Palette& colors = logo.color_table();
  colors[kFrame] = Rgb{192, 192, 192};
  colors[kWater] = Rgb{0, 22, 58};
  colors[kFan] = Rgb{70, 150, 210};
  colors[kTitle] = Rgb{255, 255, 255};
  colors[kEcho] = Rgb{255, 184, 40};
  colors[kSubtitle] = Rgb{170, 190, 210};

  DeviceContext dc(logo);
  const Rect picture{kFrameLeft, kFrameTop, kFrameLeft + kPictureWidth, kFrameTop + kPictureHeight};
  dc.FillRect(picture, Color::Index(kWater));
  dc.SetClipRect(picture);

  // A 120-degree fan opening downward from the head near the top, with range rings and a
  // seabed echo across it.
  const int cx = picture.left + kPictureWidth / 2, cy = picture.top + 92;
  dc.SetPen(Color::Index(kFan));
  dc.SetNullBrush();
  for (const int r : {40, 80, 120}) {
    // The factors are the cosine and sine of 30 degrees, so each ring ends 30 degrees below the
    // horizontal. For r = 120 this gives 104 and 60, the same points where the fan's edge lines
    // end.
    const int dx = int(std::lround(r * 0.8660254)), dy = int(std::lround(r * 0.5));
    dc.Arc(Rect{cx - r, cy - r, cx + r + 1, cy + r + 1}, Point{cx - dx, cy + dy}, Point{cx + dx, cy + dy});
  }
  for (const int side : {-1, 1}) {
    dc.MoveTo(cx, cy);
    dc.LineTo(cx + side * 104, cy + 60);
  }
  dc.SetPen(Color::Index(kEcho), 3);
  dc.MoveTo(cx - 90, cy + 100);
  dc.LineTo(cx + 90, cy + 100);

  dc.SetBkMode(BackgroundMode::Transparent);
  dc.SetTextColor(Color::Index(kTitle));
  CentredText(dc, FontId::RangeLabel, cx, picture.top + 14, "Orvolt");
  dc.SetTextColor(Color::Index(kSubtitle));
  CentredText(dc, FontId::Interface, cx, picture.bottom - 22, "Multibeam Imaging Sonar");
  return logo;
}

SplashPlacement PlaceSplash(Size bitmap, Size screen) {
  const int w = bitmap.width - (kFrameLeft + kFrameRight), h = bitmap.height - (kFrameTop + kFrameBottom);
  SplashPlacement place;
  place.source = Rect{kFrameLeft, kFrameTop, kFrameLeft + w, kFrameTop + h};
  // 0.75 is half of the 1.5 stretch. A 415 x 302 bitmap has a 400 x 240 picture; on a 1920 x 1080
  // screen it starts at (660, 360) and covers 600 x 360. A screen smaller than the stretched
  // picture gives negative coordinates.
  const int left = int(std::trunc(float(screen.width) / 2.0f - 0.75f * float(w)));
  const int top = int(std::trunc(float(screen.height) / 2.0f - 0.75f * float(h)));
  place.destination =
      Rect{left, top, left + int(std::trunc(1.5f * float(w))), top + int(std::trunc(1.5f * float(h)))};
  return place;
}

void ShowSplash(Host& host, Size screen) {
  const Image8 logo = SplashLogo();
  const SplashPlacement place = PlaceSplash(Size{logo.width(), logo.height()}, screen);
  Surface picture(place.destination.Width(), place.destination.Height());
  DeviceContext dc(picture, logo.color_table());
  dc.SetStretchMode(StretchMode::ColorOnColor);
  dc.StretchImage(picture.Bounds(), logo, place.source);
  host.ShowSplash(picture, Point{place.destination.left, place.destination.top});
}

}  // namespace orvolt
