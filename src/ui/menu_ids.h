// Menu command ids of the ORVOLT menu that code refers to by name. (The ranges that encode
// values live with their owners: color tables, Beams and Sector Size.)
#pragma once

namespace orvolt {

inline constexpr int kMenuDataFromHead = 1;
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
inline constexpr int kMenuAutoFilenames = 208;
inline constexpr int kMenuAutoFilenameTypeFirst = 220;  // + AutoFilenameType
inline constexpr int kMenuXdcrUp = 200;
inline constexpr int kMenuXdcrDown = 201;
inline constexpr int kMenuModeFirst = 400;
inline constexpr int kMenuDiagnostics = 600;

}  // namespace orvolt
