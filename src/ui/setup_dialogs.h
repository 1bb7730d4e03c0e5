// The setup dialogs of the menu: each builds its dialog model from its template, edits a working
// copy and stores the settings only on an OK whose values are all valid. The settings file is
// written by the main window after the command. Every operation returns true for OK.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace orvolt {

struct Program;
struct Settings;
struct ProfileFilterSettings;

// Dialog template sizes are in dialog units: a quarter of the interface font's average width
// across and an eighth of its height down.
Rect DialogUnitsToPixels(const Rect& dialog_units);

// Where a dialog of that client size opens: centred on the display centre of the main window,
// kept on the screen.
Point SetupDialogPosition(const Host& host, Size client);

// Closing and reopening a connection that an OK changes the address or line settings of. Either
// may be empty.
struct Reconnect {
  std::function<void()> close;
  std::function<void()> open;
};

// True for four decimal numbers 0..255 joined by dots, as a send address must be.
bool IsDottedIPv4(std::string_view text);

inline constexpr std::string_view kProgramName = "Orvolt";
inline constexpr std::string_view kProgramVersion = "1.0";

void RunAboutDialog(Host& host);

// present_ports: the port numbers (0 = COM1) the start-up scan found. The GPS port is closed and
// reopened with the new settings on OK (the wait pointer shows meanwhile). Opens only in Head
// mode with GPS input enabled.
bool RunComPortDialog(Settings& settings, const std::vector<int>& present_ports, const Reconnect& gps_port,
                      Host& host);

bool RunVideoRecordRateDialog(Settings& settings, Host& host);

// The current velocity shown beside the field is the file's while a file plays.
bool RunSoundVelocityDialog(Program& program, Host& host);
bool RunSonarDepthDialog(Settings& settings, Host& host);
bool RunProfileTiltAngleDialog(Program& program, Host& host);

// In Head mode a changed sonar address closes the head connection, is stored and reopens it; in
// File mode the sonar field is ignored. A changed output address reopens the output socket.
bool RunIpAddressDialog(Program& program, const Reconnect& head_link, Host& host);

bool RunProfilePointSetupDialog(Program& program, Host& host);
// samples_per_beam: 500 or 1000, the unit of the outlier threshold.
bool RunProfileFilterDialog(ProfileFilterSettings& filter, int samples_per_beam, Host& host);

bool RunDataOutputDialog(Program& program, Host& host);

}  // namespace orvolt
