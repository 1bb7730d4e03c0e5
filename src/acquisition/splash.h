// The start-up picture: the program's logo as a bitmap, and where start-up puts it on the
// screen (the part inside the bitmap's frame, stretched by 1.5 and centred).
#pragma once

#include "platform/graphics.h"
#include "platform/image8.h"

namespace orvolt {

class Host;

// The logo bitmap as the resource holds it: a frame of 7 pixels on the left, 8 on the right,
// 30 on top and 32 at the bottom around the picture that is shown.
Image8 SplashLogo();

struct SplashPlacement {
  Rect source;       // in the bitmap: (width - 15) x (height - 62) at (7, 30)
  Rect destination;  // on the screen
};
SplashPlacement PlaceSplash(Size bitmap, Size screen);

// Puts the logo on the screen; the bitmap is released on return. The host removes the picture
// once the program's windows are up.
void ShowSplash(Host& host, Size screen);

}  // namespace orvolt
