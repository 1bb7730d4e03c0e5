// Menu command ids of the ORVOLT menu that code refers to by name, each defined here once: the
// single items and the first ids of the groups whose position encodes a value.
#pragma once

namespace orvolt {

inline constexpr int kMenuDataFromHead = 1;
inline constexpr int kColorTableMenuFirst = 80;  // menu commands 80..88 select tables 0..8
inline constexpr int kMenuDataFromFile = 2;
inline constexpr int kMenuPlayback = 10;
inline constexpr int kMenuConvertToQ9P = 11;
inline constexpr int kMenuConvertToQ9B = 12;
inline constexpr int kMenuRecordStart = 15;
inline constexpr int kMenuCopyStart = 16;
inline constexpr int kMenuExit = 18;
inline constexpr int kMenuOpenVideoWindow = 170;
inline constexpr int kMenuRecordVideoEnable = 173;
inline constexpr int kMenuChangeVideoFormat = 174;
inline constexpr int kMenuSaveScreen = 207;
inline constexpr int kMenuXdcrUp = 200;
inline constexpr int kMenuXdcrDown = 201;
inline constexpr int kMenuModeFirst = 400;
inline constexpr int kMenuDiagnostics = 600;

inline constexpr int kMenuAbout = 100;
inline constexpr int kMenuComPorts = 106;
inline constexpr int kMenuVideoRecordingRate = 175;
inline constexpr int kMenuIpAddress = 205;
inline constexpr int kMenuGrid = 206;
inline constexpr int kMenuAutoFilenames = 208;
inline constexpr int kMenuUnitsFirst = 210;             // 210 + Units
inline constexpr int kMenuAutoFilenameTypeFirst = 220;  // 220 + AutoFilenameType
inline constexpr int kMenuAveragingBase = 509;          // 509 + shots
inline constexpr int kProfileWaterfallCommand = 550;    // "Profile Waterfall Display"
inline constexpr int kMenuRemoveBackground = 560;
inline constexpr int kMenuGridTypeFirst = 570;  // 570 + ProfileGrid
inline constexpr int kMenuProfileTiltAngle = 580;
inline constexpr int kDisplayAltitudeCommand = 590;  // "Display Altitude"
inline constexpr int kMenuTrackPlotter = 620;
inline constexpr int kMenuSidescan = 621;
inline constexpr int kMenuEchoSounder = 622;
inline constexpr int kMenuGainEqualization = 659;
inline constexpr int kMenuSignalLevel = 690;
inline constexpr int kMenuBeamwidthFirst = 750;  // 750 + ProcessingMode
inline constexpr int kBeamsMenuFirst = 760;      // 760 + StepSize
inline constexpr int kBeamsMenuCount = 3;
inline constexpr int kSectorMenuFirst = 770;  // 770 + SectorSize
inline constexpr int kSectorMenuCount = 4;
inline constexpr int kMenuSoundVelocity = 820;
inline constexpr int kMenuDepthBelowSurface = 830;
inline constexpr int kMenuProfilePointSetup = 870;
inline constexpr int kMenuDataOutput = 970;

// The Averaging items: 509 + shots for these shot counts.
inline constexpr int kAveragingMenuShots[] = {3, 5, 7, 9, 15, 25};

}  // namespace orvolt
