/*
 * Builds the program's setup dialogs and the About box from controls placed in dialog units, runs
 * each over the main window and writes accepted values into program state. A Run function fills a
 * Template, creates a logic object on its stack and passes it to DialogModel, which calls back to
 * fill the controls and to handle buttons and arrows. Settings change on OK after the range
 * checks, and a refused OK leaves the dialog open. Lengths and speeds are stored in metres and
 * converted to the shown unit on the way in and back on OK. Where a port, link or socket depends
 * on a setting, it is closed before the setting changes and opened afterwards.
 */
#include "ui/setup_dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "beamforming/network_output.h"
#include "beamforming/profile_filter_settings.h"
#include "datafiles/conversion.h"
#include "model/length_units.h"
#include "platform/decimal_text.h"
#include "platform/font.h"
#include "program.h"
#include "ui/dialog_model.h"

namespace orvolt {

namespace {

constexpr int kDefaultsButton = 20;   // COMPORTSETUP, PROFILEPOINTSETUP
constexpr int kDefaultButton = 200;   // the single-value dialogs and IPADDRESSENTRY
constexpr int kFirstStaticId = 9000;  // texts the logic never changes

// A dialog template: controls placed in dialog units, turned into the model's pixels.
class Template {
 public:
  // The size goes through the same conversion as the controls, as a rectangle at the origin, so
  // its right and bottom edges are the width and height in pixels.
  Template(std::string caption, int width, int height)
      : caption_(std::move(caption)), size_(DialogUnitsToPixels(Rect{0, 0, width, height})) {}

  Template& Text(std::string text, int x, int y, int w, int h) {
    return Add(ControlKind::Label, next_static_++, std::move(text), x, y, w, h);
  }
  Template& Label(int id, int x, int y, int w, int h) { return Add(ControlKind::Label, id, {}, x, y, w, h); }
  Template& Edit(int id, int x, int y, int w, int h, int max_chars = 0) {
    Add(ControlKind::Edit, id, {}, x, y, w, h);
    // Add appends at the end, so back() is the control just made; extra properties have to be set
    // before another control is added.
    controls_.back().max_chars = max_chars;
    return *this;
  }
  // An edit with its arrow bar at its right edge.
  Template& EditWithArrows(int id, int arrows_id, int x, int y, int w, int h) {
    // The bar takes 8 more units to the right of the edit, so whatever follows must start beyond x
    // + w + 8: in the number dialogs the edit ends at 130, the bar at 138 and the unit label
    // starts at 140.
    Edit(id, x, y, w, h);
    return Add(ControlKind::Arrows, arrows_id, {}, x + w, y, 8, h);
  }
  Template& Radio(int id, std::string text, int group, int x, int y, int w, int h) {
    Add(ControlKind::RadioButton, id, std::move(text), x, y, w, h);
    // The group number is what CheckedRadio is later asked with, so it must equal the one the
    // logic class uses.
    controls_.back().group = group;
    return *this;
  }
  Template& Check(int id, std::string text, int x, int y, int w, int h) {
    return Add(ControlKind::CheckBox, id, std::move(text), x, y, w, h);
  }
  Template& Combo(int id, int x, int y, int w, int h) {
    return Add(ControlKind::ComboBox, id, {}, x, y, w, h);
  }
  Template& Button(int id, std::string text, int x, int y, int w, int h, bool is_default = false) {
    Add(ControlKind::PushButton, id, std::move(text), x, y, w, h);
    controls_.back().default_button = is_default;
    return *this;
  }
  Template& Group(std::string text, int x, int y, int w, int h) {
    return Add(ControlKind::GroupBox, next_static_++, std::move(text), x, y, w, h);
  }

  // Runs the dialog at its place over the main window.
  int Run(DialogLogic* logic, Host& host) {
    // Both the window and its position work in pixels, so the converted size is used here and not
    // the template's dialog units. The logic object must live until Run returns; the About box
    // passes none.
    const Size size{size_.Width(), size_.Height()};
    DialogModel model(caption_, size, controls_, logic);
    model.SetPosition(SetupDialogPosition(host, size));
    return model.Run(host, kMainWindow);
  }

 private:
  Template& Add(ControlKind kind, int id, std::string text, int x, int y, int w, int h) {
    DialogControl c;
    c.id = id;
    c.kind = kind;
    // Far edges are converted, not widths, so controls that touch in dialog units share the same
    // pixel edge despite the rounding. With an average width of 7, x = 1 and w = 3 end at 4 * 7 /
    // 4 = 7, while adding the rounded parts 1 + 5 would give 6.
    c.rect = DialogUnitsToPixels(Rect{x, y, x + w, y + h});
    c.text = std::move(text);
    controls_.push_back(std::move(c));
    return *this;
  }

  std::string caption_;
  Rect size_;
  std::vector<DialogControl> controls_;
  // Texts and group boxes take 9000, 9001 and so on, above the highest id the logic classes use
  // (7002), so they can't collide with a control that is looked up by id.
  int next_static_ = kFirstStaticId;
};

// The cast drops the fraction toward zero: 2.9 gives "2" and -2.9 gives "-2".
std::string FormatInt(double v) {
  return std::to_string(static_cast<long>(v));
}

// The result indexes the three-entry tables in this file, which are ordered metres, feet, yards,
// so the enum has to keep that order and the values 0 to 2.
int UnitIndex(Units units) {
  return static_cast<int>(units);
}

// One number with its arrows, a Default button and a range check on OK: the video recording
// rate, sound velocity, sonar depth and profile tilt angle dialogs.
struct NumberDialog {
  // Its edit_id must be 100, the control NumberLogic reads and sets.
  NumericField field;
  double low = 0, high = 0;  // what OK accepts, in the shown unit, compared in double precision
  double initial = 0;        // the current value in the shown unit; also what a refused OK shows
  double default_value = 0;
  std::string unit_label;                // label 150, when the dialog has one
  // Shown in brackets beside the edit for comparison; it is text only and is not read back.
  std::optional<std::string> reference;  // label 151
  std::string message;
  std::string caption;
  // Called once the range check has passed and before the dialog ends; it converts back to the
  // stored unit where there is one.
  std::function<void(double)> store;  // the accepted value, in the shown unit
};

// Runs the dialog from a NumberDialog it only refers to, so that object has to outlive the dialog.
// Nothing reaches the settings except through store.
class NumberLogic final : public DialogLogic {
 public:
  NumberLogic(NumberDialog& dialog, Host& host) : d_(dialog), host_(host) {}

  void OnInit(DialogModel& model) override {
    model.AddNumericField(d_.field);
    if (!d_.unit_label.empty()) model.SetText(150, d_.unit_label);
    if (d_.reference) model.SetText(151, *d_.reference);
    model.SetFieldValue(100, d_.initial);
  }

  bool OnCommand(DialogModel& model, int id) override {
    if (id == kDefaultButton) {
      // Default only fills the edit; the value still has to pass OK before it is stored, and
      // Cancel drops it.
      model.SetFieldValue(100, d_.default_value);
      return true;
    }
    // Other ids, Cancel among them, are reported as not handled here.
    if (id != kDialogOk) return false;
    const double v = model.FieldValue(100);
    // Both limits are themselves accepted. They are the unrounded doubles, not the
    // single-precision limits the arrows stop at.
    if (v < d_.low || v > d_.high) {
      host_.ShowMessage(kMainWindow, d_.message, d_.caption, MessageIcon::Warning);
      // The refused number is replaced by the value the dialog opened with, and the dialog stays
      // open for another try.
      model.SetFieldValue(100, d_.initial);
      return true;
    }
    d_.store(v);
    model.End(kDialogOk);
    return true;
  }

 private:
  NumberDialog& d_;
  Host& host_;
};

// Edit 100 with bar 1000, the unit and reference labels, Ok, Default and Cancel.
bool RunNumberDialog(NumberDialog& dialog, std::string prompt, Host& host) {
  Template t(dialog.caption, 180, 62);
  t.Text(std::move(prompt), 7, 9, 80, 10);
  t.EditWithArrows(100, 1000, 90, 7, 40, 12);
  // Labels 150 and 151 exist in each number dialog and stay empty when it has no unit or reference
  // text.
  t.Label(150, 140, 9, 36, 10);
  t.Label(151, 7, 22, 80, 10);
  t.Button(kDialogOk, "&Ok", 7, 42, 50, 14, true)
      .Button(kDefaultButton, "&Default", 65, 42, 50, 14)
      .Button(kDialogCancel, "&Cancel", 123, 42, 50, 14);
  NumberLogic logic(dialog, host);
  return t.Run(&logic, host) == kDialogOk;
}

// Describes an edit and its arrow bar to the model. Whole-number fields keep their limits exact;
// the others round them to float, so a high limit of 32.8 becomes about 32.799999, still inside
// the double limit that OK checks.
NumericField Field(int edit_id, int arrows_id, int max_chars, double step, double low, double high,
                   std::function<std::string(double)> format, bool integer = false) {
  NumericField f;
  f.edit_id = edit_id;
  f.arrows_id = arrows_id;
  f.integer = integer;
  f.single_precision = !integer;
  f.max_chars = max_chars;
  f.step = step;
  // The arrows clamp at the limits as single-precision values.
  f.low = integer ? low : static_cast<double>(static_cast<float>(low));
  f.high = integer ? high : static_cast<double>(static_cast<float>(high));
  f.format = std::move(format);
  return f;
}

void Warn(Host& host, std::string_view text, std::string_view caption) {
  host.ShowMessage(kMainWindow, text, caption, MessageIcon::Warning);
}

// ----- COMPORTSETUP

constexpr int kComPortCombo = 200;
// Bits per second, data bits, parity, stop bits. The lists, current values, defaults and target
// pointers below are matched to these ids by position, so a change of order must be made in all of
// them.
constexpr std::array<int, 4> kLineCombos = {300, 400, 500, 600};
// Radio id minus 113 is the stored heading type: 0 for GLL, 1 for GGA, 2 for RMC.
constexpr int kFirstSentenceRadio = 113;

// Edits the GPS port settings. The controls hold the working choice until OK, which stores it
// between closing and reopening the port.
class ComPortLogic final : public DialogLogic {
 public:
  ComPortLogic(Settings& s, const std::vector<int>& ports, const Reconnect& gps, Host& host)
      : s_(s), ports_(ports), gps_(gps), host_(host) {}

  void OnInit(DialogModel& model) override {
    std::vector<std::string> names;
    int selected = -1;
    for (size_t i = 0; i < ports_.size(); ++i) {
      // Stored port numbers count from zero, so 0 is listed as COM1. The combo works with
      // positions in ports_, which can differ from the port numbers when some ports are absent.
      names.push_back("COM" + std::to_string(ports_[i] + 1));
      if (ports_[i] == s_.com_port_gps) selected = static_cast<int>(i);
    }
    model.SetItems(kComPortCombo, std::move(names));
    // When the stored port is not among those present, selected is still -1 and the combo starts
    // without a choice.
    model.Select(kComPortCombo, selected);
    const std::array<std::vector<std::string>, 4> lists = {
        std::vector<std::string>{"4800", "9600", "19200", "38400", "57600", "115200"},
        {"5", "6", "7", "8"},
        {"Even", "Odd", "None"},
        {"1", "2"}};
    // The settings hold positions in the lists above, not the figures themselves: 115200 is stored
    // as 5, and 8 data bits as 3.
    const std::array<int, 4> current = {s_.com_port_gps_bits_per_second, s_.com_port_gps_data_bits,
                                        s_.com_port_gps_parity, s_.com_port_gps_stop_bits};
    for (size_t i = 0; i < kLineCombos.size(); ++i) {
      model.SetItems(kLineCombos[i], lists[i]);
      model.Select(kLineCombos[i], current[i]);
    }
    model.CheckRadio(kFirstSentenceRadio + s_.gps_heading_type);
  }

  bool OnCommand(DialogModel& model, int id) override {
    if (id == kDefaultsButton) {
      // Only the four line settings are reset; the chosen port and sentence stay as they are.
      const std::array<int, 4> defaults = {0, 3, 2, 0};  // 4800, 8, None, 1
      for (size_t i = 0; i < kLineCombos.size(); ++i) model.Select(kLineCombos[i], defaults[i]);
      return true;
    }
    if (id != kDialogOk) return false;
    host_.SetCursor(CursorShape::Wait);
    const int port = model.Selected(kComPortCombo);
    // The port is closed while the settings still describe it and opened again once the new ones
    // are in place. Either callback may be empty, hence the tests. The port is reopened even when
    // nothing was changed.
    if (gps_.close) gps_.close();
    const int sentence = model.CheckedRadio(1);
    // Zero means no button is checked; the stored type is then kept instead of turning into -113.
    if (sentence != 0) s_.gps_heading_type = sentence - kFirstSentenceRadio;
    // Without a valid selection the stored port stays, so OK does not lose a port that is absent
    // at the moment.
    if (port >= 0 && port < static_cast<int>(ports_.size())) s_.com_port_gps = ports_[port];
    int* line[] = {&s_.com_port_gps_bits_per_second, &s_.com_port_gps_data_bits, &s_.com_port_gps_parity,
                   &s_.com_port_gps_stop_bits};
    // A combo without a selection leaves its setting alone.
    for (size_t i = 0; i < kLineCombos.size(); ++i)
      if (const int chosen = model.Selected(kLineCombos[i]); chosen >= 0) *line[i] = chosen;
    if (gps_.open) gps_.open();
    model.End(kDialogOk);
    host_.SetCursor(CursorShape::Arrow);
    return true;
  }

 private:
  Settings& s_;
  const std::vector<int>& ports_;
  const Reconnect& gps_;
  Host& host_;
};

// ----- IPADDRESSENTRY

constexpr int kSonarAddressEdit = 100;
constexpr int kOutputAddressEdit = 110;
// Four groups of three digits and three dots make 15 characters, the longest dotted address.
constexpr int kAddressChars = 15;
constexpr const char* kDefaultSonarAddress = "192.168.0.2";
constexpr const char* kDefaultOutputAddress = "192.168.0.4";

// Edits the sonar and output addresses. Each connection is restarted only if its own address
// changed, so pressing OK without a change does not interrupt anything.
class IpAddressLogic final : public DialogLogic {
 public:
  IpAddressLogic(Program& program, const Reconnect& link, Host& host)
      : p_(program), link_(link), host_(host) {}

  void OnInit(DialogModel& model) override {
    model.SetText(kSonarAddressEdit, p_.settings.ip_address_sonar1);
    model.SetText(kOutputAddressEdit, p_.settings.ip_address_output1);
  }

  bool OnCommand(DialogModel& model, int id) override {
    if (id == kDefaultButton) {
      model.SetText(kSonarAddressEdit, kDefaultSonarAddress);
      model.SetText(kOutputAddressEdit, kDefaultOutputAddress);
      return true;
    }
    if (id != kDialogOk) return false;
    Settings& s = p_.settings;
    // Outside head mode the sonar address is neither checked nor stored, so an edit to it is
    // dropped on OK.
    const bool head_mode = s.run_mode == RunMode::Head;
    const std::string sonar = model.Text(kSonarAddressEdit).substr(0, kAddressChars);
    const std::string output = model.Text(kOutputAddressEdit).substr(0, kAddressChars);
    // An address that is not dotted would make every connect or send fail without a word.
    bool valid = true;
    if (head_mode && !IsDottedIPv4(sonar)) {
      Warn(host_, "Sonar IP Address is not valid!\nUse four numbers from 0 to 255 separated by dots.",
           "IP Address");
      valid = false;
    }
    // Checked in every run mode and independently of the first address, so two bad entries give
    // two messages in one OK.
    if (!IsDottedIPv4(output)) {
      Warn(host_, "Output IP Address is not valid!\nUse four numbers from 0 to 255 separated by dots.",
           "IP Address");
      valid = false;
    }
    // One bad address holds back both: neither setting nor connection has been touched yet, and
    // the typed text stays for correction.
    if (!valid) return true;
    if (head_mode && sonar != s.ip_address_sonar1) {
      // The link is closed under the old address before the new one is stored, then opened with
      // the new one.
      if (link_.close) link_.close();
      s.ip_address_sonar1 = sonar;
      if (link_.open) link_.open();
    }
    if (output != s.ip_address_output1) {
      CloseOutputSocket(p_, host_);
      s.ip_address_output1 = output;
      // In a batch run the new address is stored but the socket stays closed.
      if (!p_.run.batch) OpenOutputSocket(p_, host_);
    }
    model.End(kDialogOk);
    return true;
  }

 private:
  Program& p_;
  const Reconnect& link_;
  Host& host_;
};

// ----- PROFILEPOINTSETUP

constexpr int kMinRangeEdit = 100;
constexpr int kMinDepthEdit = 300;
// These numbers tie the Radio calls in RunProfilePointSetupDialog to the CheckedRadio queries
// here.
constexpr int kDisplayTypeGroup = 1, kDetectionGroup = 2, kFilterGroup = 3;
constexpr int kArtificialBottom = 600;
constexpr int kAdvancedFilter = 7002;
// 100 metres expressed in each unit and rounded down to a whole number, which matches the figures
// in the warning texts; the depth limits below do the same for 10 metres with one decimal.
constexpr std::array<double, 3> kMinRangeHigh = {100.0, 328.0, 109.0};
constexpr std::array<double, 3> kMinDepthHigh = {10.0, 32.8, 10.9};
constexpr std::array<const char*, 3> kUnitWords = {"Meters", "Feet", "Yards"};

std::string Fixed41(double v) {
  return FormatFixed(v, 4, 1, false);
}

// Edits the profile point settings. Radio ids carry the stored value as an offset from 400, 500 or
// 700, so ids and stored numbers have to change together.
class ProfilePointLogic final : public DialogLogic {
 public:
  // The unit is taken once here, so the values are shown, checked and stored in the same unit for
  // the whole life of the dialog.
  ProfilePointLogic(Program& program, Host& host) : p_(program), host_(host), u_(program.settings.units) {}

  void OnInit(DialogModel& model) override {
    const Settings& s = p_.settings;
    const int u = UnitIndex(u_);
    model.AddNumericField(Field(kMinRangeEdit, 1000, 8, 0.1, 0.5, kMinRangeHigh[u], Fixed41));
    model.AddNumericField(Field(kMinDepthEdit, 3000, 8, 0.1, 0.5, kMinDepthHigh[u], Fixed41));
    model.SetText(101, kUnitWords[u]);
    model.SetText(301, kUnitWords[u]);
    // A stored type of 2 checks radio 502, Low Mix; the filter at the end of this method works the
    // same way from 700.
    model.CheckRadio(500 + s.profile_display_type);
    model.SetChecked(kArtificialBottom, s.profile_point_type != 0);
    model.CheckRadio(s.profile_point_detection ? 401 : 400);
    // Stored in metres and shown in the chosen unit; OK applies the opposite factor.
    model.SetFieldValue(kMinRangeEdit, double(s.profile_min_range) * ShownPerMetre(u_));
    model.SetFieldValue(kMinDepthEdit, double(s.profile_min_depth_below_sonar) * ShownPerMetre(u_));
    model.CheckRadio(700 + s.profile_point_filter);
  }

  bool OnCommand(DialogModel& model, int id) override {
    if (id == kDefaultsButton) {
      model.CheckRadio(401);
      // The 0.5 is in the shown unit, as is the lower limit: in feet it is stored as 0.5 * 0.3048
      // = 0.1524 metres, in metres as 0.5.
      model.SetFieldValue(kMinRangeEdit, 0.5);
      model.SetFieldValue(kMinDepthEdit, 0.5);
      model.CheckRadio(502);
      model.SetChecked(kArtificialBottom, false);
      model.CheckRadio(701);
      return true;
    }
    // Opens the filter dialog only while Bottom Following is checked. That dialog's own OK writes
    // to the program's filter settings directly, so cancelling this one afterwards does not take
    // them back.
    if (id == kAdvancedFilter) {
      // The working choice counts, not the stored one.
      if (model.CheckedRadio(kFilterGroup) == 702)
        RunProfileFilterDialog(p_.profile_filter, p_.protocol.nsamp, host_);
      return true;
    }
    if (id != kDialogOk) return false;
    const int u = UnitIndex(u_);
    const double range = model.FieldValue(kMinRangeEdit);
    const double depth = model.FieldValue(kMinDepthEdit);
    static constexpr std::array<const char*, 3> kRangeMessages = {
        "Minimum Range is out of range!\nUse 0.5 to 100 Meters.",
        "Minimum Range is out of range!\nUse 0.5 to 328 Feet.",
        "Minimum Range is out of range!\nUse 0.5 to 109 Yards."};
    static constexpr std::array<const char*, 3> kDepthMessages = {
        "Minimum Depth is out of range!\nUse 0.5 to 10.0 Meters.",
        "Minimum Depth is out of range!\nUse 0.5 to 32.8 Feet.",
        "Minimum Depth is out of range!\nUse 0.5 to 10.9 Yards."};
    // Both numbers are checked before anything is stored, so one OK can give two warnings and a
    // refused OK changes no setting.
    bool valid = true;
    if (range < 0.5 || range > kMinRangeHigh[u]) {
      Warn(host_, kRangeMessages[u], "Profile Setup");
      valid = false;
    }
    if (depth < 0.5 || depth > kMinDepthHigh[u]) {
      Warn(host_, kDepthMessages[u], "Profile Setup");
      valid = false;
    }
    if (!valid) {
      // Unlike the single-number dialogs, the rejected numbers are put back for correction rather
      // than replaced by the old ones.
      model.SetFieldValue(kMinRangeEdit, range);
      model.SetFieldValue(kMinDepthEdit, depth);
      return true;
    }
    Settings& s = p_.settings;
    // A group left without a checked button (a stored value beyond its buttons) keeps its value.
    if (const int type = model.CheckedRadio(kDisplayTypeGroup)) s.profile_display_type = type - 500;
    s.profile_point_type = model.IsChecked(kArtificialBottom) ? 1 : 0;
    s.profile_point_detection = model.CheckedRadio(kDetectionGroup) == 401;
    s.profile_min_range = static_cast<float>(range * MetresPerShown(u_));
    s.profile_min_depth_below_sonar = static_cast<float>(depth * MetresPerShown(u_));
    // CheckedRadio gives 0 when no button is checked, which would otherwise be stored as -700.
    if (const int filter = model.CheckedRadio(kFilterGroup)) s.profile_point_filter = filter - 700;
    model.End(kDialogOk);
    return true;
  }

 private:
  Program& p_;
  Host& host_;
  Units u_;
};

// ----- PROFILEFILTER

constexpr int kMaxPointsEdit = 100, kSegmentsEdit = 200, kDepthBinsEdit = 300, kBackgroundEdit = 400,
              kOutlierEdit = 500;
// Same order as FilterSwitches and the defaults array; the three are paired by position.
constexpr std::array<int, 6> kFilterChecks = {101, 102, 103, 105, 106, 107};

// Gives pointers into f, so the same list serves for reading the switches at start and writing
// them on OK. They are ints used as 0 or 1.
std::array<int*, 6> FilterSwitches(ProfileFilterSettings& f) {
  return {&f.g_pre_filter_sw,    &f.g_main_filter_sw, &f.g_short_outliers_sw,
          &f.g_show_outliers_sw, &f.g_fill_beams_sw,  &f.g_along_track_avg_sw};
}

// Edits the bottom-following filter settings. Max. Points and No. of Segments are numeric fields
// the model handles; the other three numbers live in members that the arrows change and OK stores.
class ProfileFilterLogic final : public DialogLogic {
 public:
  // A sample count of zero or less is replaced by 500, so the division by n_ in OnInit cannot meet
  // zero.
  ProfileFilterLogic(ProfileFilterSettings& filter, int samples, Host& host)
      : f_(filter), n_(samples > 0 ? samples : 500), host_(host) {}

  void OnInit(DialogModel& model) override {
    model.AddNumericField(Field(kMaxPointsEdit, 1000, 2, 1, 1, 10, FormatInt, true));
    model.AddNumericField(Field(kSegmentsEdit, 2000, 2, 1, 1, 10, FormatInt, true));
    // The outlier limit is stored as a number of samples and shown as a percentage of the beam: 50
    // of 500 samples shows as 50 * 100 / 500 = 10. Integer division drops any remainder.
    Show(model, f_.g_max_pts, f_.g_num_segments, f_.g_num_depth_bins, f_.g_bgd_lev,
         f_.g_ol_fil_val * 100 / n_);
    const auto switches = FilterSwitches(f_);
    for (size_t i = 0; i < kFilterChecks.size(); ++i) model.SetChecked(kFilterChecks[i], *switches[i] != 0);
  }

  // Depth bins, background level and the percentage change only with their arrows.
  bool OnArrow(DialogModel& model, int arrows_id, int direction) override {
    switch (arrows_id) {
      case 3000:
        // Stops at 1 and 10; a further press leaves the value and its text unchanged.
        depth_bins_ = std::clamp(depth_bins_ + direction, 1, 10);
        model.SetText(kDepthBinsEdit, std::to_string(depth_bins_));
        return true;
      case 4000:
        // Adding 0.01 in float accumulates small errors, so the limits are tested with >= and <=
        // and then set exactly. Each limit applies only in the direction pressed: from 0.1 down
        // gives 0.09 and returns to 0.1, while a stored 0.05 goes up to 0.06 without jumping to
        // 0.1.
        background_ += direction * 0.01f;
        if (direction > 0 && background_ >= 1.0f) background_ = 1.0f;
        if (direction < 0 && background_ <= 0.1f) background_ = 0.1f;
        model.SetText(kBackgroundEdit, FormatFixed(double(background_), 4, 2, false));
        return true;
      case 5000:
        percent_ = std::clamp(percent_ + direction, 2, 100);
        model.SetText(kOutlierEdit, std::to_string(percent_));
        return true;
      default:
        // Bars 1000 and 2000 belong to the numeric fields registered in OnInit, so they are not
        // handled here.
        return false;
    }
  }

  bool OnCommand(DialogModel& model, int id) override {
    if (id == kDefaultsButton) {
      // Goes through Show so the working members change along with the texts; otherwise the next
      // arrow press would continue from the old numbers.
      Show(model, 5, 6, 10, 0.1f, 10);
      const std::array<bool, 6> defaults = {false, true, true, false, true, false};
      for (size_t i = 0; i < kFilterChecks.size(); ++i) model.SetChecked(kFilterChecks[i], defaults[i]);
      return true;
    }
    if (id != kDialogOk) return false;
    const int max_points = static_cast<int>(model.FieldValue(kMaxPointsEdit));
    const int segments = static_cast<int>(model.FieldValue(kSegmentsEdit));
    bool valid = true;
    if (max_points < 1 || max_points > 10) {
      Warn(host_, "Max. Points is out of range!\nUse 1 to 10.", "Advanced Filter Settings");
      valid = false;
    }
    if (segments < 1 || segments > 10) {
      Warn(host_, "No. of Segments is out of range!\nUse 1 to 10.", "Advanced Filter Settings");
      valid = false;
    }
    if (!valid) {
      model.SetFieldValue(kMaxPointsEdit, max_points);
      return true;
    }
    f_.g_max_pts = max_points;
    f_.g_num_segments = segments;
    // Taken from the members rather than the edits, because these three change only through
    // OnArrow and Show.
    f_.g_num_depth_bins = depth_bins_;
    f_.g_bgd_lev = background_;
    // Turns the percentage back into samples, dropping any fraction: 10 percent of 500 gives 50,
    // and of 333 gives 33.
    f_.g_ol_fil_val = static_cast<int>(std::trunc(percent_ * 0.01 * n_));
    const auto switches = FilterSwitches(f_);
    for (size_t i = 0; i < kFilterChecks.size(); ++i)
      *switches[i] = model.IsChecked(kFilterChecks[i]) ? 1 : 0;
    model.End(kDialogOk);
    return true;
  }

 private:
  // Sets the three working members and all five number edits together, so that what is shown and
  // what the arrows step from agree.
  void Show(DialogModel& model, int max_points, int segments, int depth_bins, float background, int percent) {
    depth_bins_ = depth_bins;
    background_ = background;
    percent_ = percent;
    model.SetFieldValue(kMaxPointsEdit, max_points);
    model.SetFieldValue(kSegmentsEdit, segments);
    model.SetText(kDepthBinsEdit, std::to_string(depth_bins_));
    model.SetText(kBackgroundEdit, FormatFixed(double(background_), 4, 2, false));
    model.SetText(kOutlierEdit, std::to_string(percent_));
  }

  ProfileFilterSettings& f_;
  // Samples per beam, the base of the outlier percentage in both directions.
  int n_;
  Host& host_;
  int depth_bins_ = 10;
  float background_ = 0.1f;
  int percent_ = 10;
};

// ----- DATAOUTPUTSETUP

constexpr int kOutputTypeGroup = 1;
constexpr int kIncludeIntensities = 600;
constexpr int kQ9PFileButton = 5001, kQ9BFileButton = 5002;

// Chooses the output type and starts or stops recording. File actions take effect at once, while
// the settings wait for OK; Cancel therefore keeps the old settings but does not reopen a file
// that was closed here.
class DataOutputLogic final : public DialogLogic {
 public:
  DataOutputLogic(Program& program, Host& host) : p_(program), host_(host) {}

  void OnInit(DialogModel& model) override {
    // The working choice starts from the stored type, where 0 is none, 1 is point output and 2 is
    // beam output.
    type_ = p_.settings.data_output_type;
    model.CheckRadio(500 + type_);
    model.SetChecked(kIncludeIntensities, p_.settings.profile_point_intensity_output);
    ShowButtons(model);
  }

  bool OnCommand(DialogModel& model, int id) override {
    OutputFiles& files = p_.output_files;
    if (id >= 500 && id <= 502) {
      type_ = id - 500;
      // A file that does not match the new choice is closed immediately: None closes both, and
      // switching from point to beam output closes the point file.
      if (type_ != 1 && files.profile.open) CloseProfilePointFile(p_, host_);
      if (type_ != 2 && files.beam.open) CloseBeamOutputFile(p_, host_);
      ShowButtons(model);
      return true;
    }
    if (id == kQ9PFileButton || id == kQ9BFileButton) {
      const bool profile = id == kQ9PFileButton;
      // The button of the type that is not chosen does nothing, yet the command still counts as
      // handled.
      if (type_ != (profile ? 1 : 2)) return true;
      if (profile) {
        if (files.profile.open)
          CloseProfilePointFile(p_, host_);
        else
          OpenProfilePointFile(p_, host_);
      } else {
        if (files.beam.open)
          CloseBeamOutputFile(p_, host_);
        else
          OpenBeamOutputFile(p_, host_);
      }
      // The texts are taken again from the open flags, so if opening did not leave a file open the
      // button still offers to record.
      ShowButtons(model);
      return true;
    }
    if (id != kDialogOk) return false;
    p_.settings.data_output_type = type_;
    // Derived from the type in the same step, so the two settings agree after OK.
    p_.settings.beam_output_mode = type_ == 2;
    p_.settings.profile_point_intensity_output = model.IsChecked(kIncludeIntensities);
    model.End(kDialogOk);
    return true;
  }

 private:
  void ShowButtons(DialogModel& model) {
    model.SetText(kQ9PFileButton,
                  p_.output_files.profile.open ? "Close .Q9P File" : "Record To .Q9P File...");
    model.SetText(kQ9BFileButton, p_.output_files.beam.open ? "Close .Q9B File" : "Record To .Q9B File...");
  }

  Program& p_;
  Host& host_;
  int type_ = 1;
};

}  // namespace

// A horizontal unit is a quarter of the font's average character width and a vertical one an
// eighth of its height, so dialogs scale with the interface font. Integer division drops
// fractions: with an average width of 7, 10 units give 70 / 4 = 17 pixels.
Rect DialogUnitsToPixels(const Rect& du) {
  const TextMetrics& m = GetFont(FontId::Interface).metrics();
  auto x = [&](int v) { return v * m.average_width / 4; };
  auto y = [&](int v) { return v * m.height / 8; };
  return Rect{x(du.left), y(du.top), x(du.right), y(du.bottom)};
}

// Centres the dialog on a fixed point, 508 across and 332 down plus the caption height from the
// main window's corner, then moves it back if it passes the right or bottom edge of the screen.
// For a main window at left 1500, a width of 400 and a screen of 1920, x is first 1808, reaches
// past the edge, and becomes 1920 - 400 - 11 = 1509. The left and top edges are not tested.
Point SetupDialogPosition(const Host& host, Size client) {
  const Rect main = host.WindowScreenRect(kMainWindow);
  const SystemMetrics m = host.Metrics();
  const int w = client.width, h = client.height;
  int x = 508 - w / 2 + main.left;
  int y = 332 - h / 2 + main.top + m.caption_height;
  if (x + w >= m.screen.width) x = m.screen.width - w - 11;
  if (y + h + m.menu_height >= m.screen.height) y = m.screen.height - h - m.caption_height - 10;
  return Point{x, y};
}

// Accepts exactly four decimal numbers from 0 to 255 with single dots between them and nothing
// else, spaces included. Leading zeros pass within three digits, so "007" counts as a number.
bool IsDottedIPv4(std::string_view text) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    int value = 0, digits = 0;
    // Reading stops at the fourth digit, which keeps value small however long the input is; the
    // length test below then rejects it.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    // Zero digits covers empty text, a leading or trailing dot and two dots in a row.
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    // The text may end only straight after a number, and only the fourth one makes it valid.
    if (i == text.size()) return parts == 4;
    // A dot after the fourth number is refused here, before a fifth is read.
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

void RunAboutDialog(Host& host) {
  Template t("About " + std::string(kProgramName), 180, 80);
  t.Text(std::string(kProgramName) + " Multibeam Sonar", 10, 10, 160, 10)
      .Text("Version " + std::string(kProgramVersion), 10, 24, 160, 10)
      .Text("Copyright (C) 2026 the " + std::string(kProgramName) + " developers", 10, 38, 160, 10)
      .Button(kDialogOk, "OK", 65, 58, 50, 14, true);
  // There is no logic object, as nothing has to be filled in or stored, and the result is ignored.
  t.Run(nullptr, host);
}

bool RunComPortDialog(Settings& settings, const std::vector<int>& present_ports, const Reconnect& gps_port,
                      Host& host) {
  // Outside head mode, or with the GPS port disabled, no dialog appears and the caller gets the
  // same false as after Cancel.
  if (settings.run_mode != RunMode::Head || !settings.com_port_gps_enable) return false;
  Template t("ComPort Setup", 200, 126);
  t.Text("ComPort:", 10, 10, 70, 10).Combo(kComPortCombo, 85, 8, 60, 12);
  t.Text("Bits per second:", 10, 26, 70, 10).Combo(300, 85, 24, 60, 12);
  t.Text("Data bits:", 10, 42, 70, 10).Combo(400, 85, 40, 60, 12);
  t.Text("Parity:", 10, 58, 70, 10).Combo(500, 85, 56, 60, 12);
  t.Text("Stop bits:", 10, 74, 70, 10).Combo(600, 85, 72, 60, 12);
  // The three buttons share group 1, the number ComPortLogic asks for on OK, and their ids
  // continue from kFirstSentenceRadio in stored order.
  t.Group("NMEA Position", 10, 90, 135, 28)
      .Radio(113, "GLL", 1, 18, 102, 35, 10)
      .Radio(114, "GGA", 1, 58, 102, 35, 10)
      .Radio(115, "RMC", 1, 98, 102, 35, 10);
  t.Button(kDialogOk, "&Ok", 150, 8, 44, 14, true)
      .Button(kDefaultsButton, "&Defaults", 150, 26, 44, 14)
      .Button(kDialogCancel, "&Cancel", 150, 44, 44, 14);
  ComPortLogic logic(settings, present_ports, gps_port, host);
  return t.Run(&logic, host) == kDialogOk;
}

bool RunVideoRecordRateDialog(Settings& settings, Host& host) {
  NumberDialog d;
  d.field = Field(100, 1000, 6, 0.1, 0.1, 20.0, [](double v) { return FormatFixed(v, 5, 1, false); });
  d.low = 0.1;
  d.high = 20.0;
  d.initial = double(settings.record_video_rate);
  d.default_value = 3.0;
  d.message = "Recording Rate is out of range!\nUse 0.1 to 20.0 frames/sec";
  d.caption = "Video Recording Rate";
  // Holds a reference to the caller's settings, which is sound because store is only called while
  // the dialog runs inside this function.
  d.store = [&settings](double v) { settings.record_video_rate = static_cast<float>(v); };
  return RunNumberDialog(d, "Frames/sec:", host);
}

bool RunSoundVelocityDialog(Program& program, Host& host) {
  Settings& s = program.settings;
  const Units units = s.units;
  const int u = UnitIndex(units);
  const double to_shown = ShownPerMetre(units);
  const double per_unit = MetresPerShown(units);
  NumberDialog d;
  // The limits are set in m/s and divided by the metres in a shown unit: 1400 / 0.3048 is about
  // 4593.2 ft/s, the figure in the message.
  d.low = 1400.0 / per_unit;
  d.high = 1600.0 / per_unit;
  auto format = [](double v) { return FormatFixed(v, 6, 1, true); };
  d.field = Field(100, 1000, 6, 0.1, d.low, d.high, format);
  d.initial = double(s.sound_velocity) * to_shown;
  // The same speed of 1500 m/s in each unit, in the order of UnitIndex.
  d.default_value = std::array<double, 3>{1500.0, 4921.26, 1640.4199}[u];
  d.unit_label = std::array<const char*, 3>{"m/s", "ft/s", "yds/s"}[u];
  // While a file is shown, the bracketed reference is the file's own sound velocity; the edit
  // still starts from the setting and OK changes only the setting.
  const float reference = s.run_mode == RunMode::File ? program.file.sound_velocity : s.sound_velocity;
  d.reference = "(" + format(double(reference) * to_shown) + ") :";
  d.message = std::array<const char*, 3>{"Speed of Sound is out of range!\nUse 1400.0 to 1600.0 m/s.",
                                         "Speed of Sound is out of range!\nUse 4593.2 to 5249.3 ft/s.",
                                         "Speed of Sound is out of range!\nUse 1531.1 to 1749.8 yds/s."}[u];
  d.caption = "Sound Velocity";
  d.store = [&s, per_unit](double v) { s.sound_velocity = static_cast<float>(v * per_unit); };
  return RunNumberDialog(d, "Sound Velocity:", host);
}

bool RunSonarDepthDialog(Settings& settings, Host& host) {
  const Units units = settings.units;
  const int u = UnitIndex(units);
  const double per_unit = MetresPerShown(units);
  NumberDialog d;
  d.low = 0.0;
  // 6000 metres is about 19685.04 feet, so the limit lies slightly above the rounded figure in the
  // message.
  d.high = 6000.0 / per_unit;
  d.field = Field(100, 1000, 6, 0.01, d.low, d.high, [](double v) { return FormatFixed(v, 4, 2, true); });
  d.initial = double(settings.sonar_depth) * ShownPerMetre(units);
  d.default_value = 0.0;
  d.unit_label = kUnitWords[u];
  d.message = std::array<const char*, 3>{"Sonar Depth is out of range!\nUse 0.0 to 6000.0 Meters.",
                                         "Sonar Depth is out of range!\nUse 0.0 to 19685.0 Feet.",
                                         "Sonar Depth is out of range!\nUse 0.0 to 6561.6 Yards."}[u];
  d.caption = "Depth Below Surface";
  d.store = [&settings, per_unit](double v) { settings.sonar_depth = static_cast<float>(v * per_unit); };
  return RunNumberDialog(d, "Depth Below Surface:", host);
}

bool RunProfileTiltAngleDialog(Program& program, Host& host) {
  Settings& s = program.settings;
  NumberDialog d;
  // Whole degrees in steps of 1, so no unit conversion and no unit label are needed here.
  d.field = Field(100, 1000, 3, 1, -30, 30, FormatInt, true);
  d.low = -30;
  d.high = 30;
  d.initial = s.profile_tilt_angle;
  d.default_value = 0;
  // In file mode the reference is the tilt from the file, while the edit and OK work on the
  // setting.
  const int reference = s.run_mode == RunMode::File ? program.file.file_tilt_deg : s.profile_tilt_angle;
  d.reference = "(" + std::to_string(reference) + ") :";
  d.message = "Profile Tilt Angle is out of range!\nUse -30 to 30 Degrees.";
  d.caption = "Profile Tilt Angle";
  d.store = [&s](double v) { s.profile_tilt_angle = static_cast<int>(v); };
  return RunNumberDialog(d, "Tilt Angle (Degrees):", host);
}

bool RunIpAddressDialog(Program& program, const Reconnect& head_link, Host& host) {
  Template t("IP Address", 190, 62);
  // The edits carry the 15-character limit, and the logic cuts the text to the same length again
  // on OK.
  t.Text("Sonar IP Address:", 7, 9, 80, 10).Edit(kSonarAddressEdit, 90, 7, 90, 12, kAddressChars);
  t.Text("Output IP Address:", 7, 25, 80, 10).Edit(kOutputAddressEdit, 90, 23, 90, 12, kAddressChars);
  t.Button(kDialogOk, "&Ok", 7, 42, 50, 14, true)
      .Button(kDefaultButton, "&Default", 70, 42, 50, 14)
      .Button(kDialogCancel, "&Cancel", 133, 42, 50, 14);
  IpAddressLogic logic(program, head_link, host);
  return t.Run(&logic, host) == kDialogOk;
}

// The ids below are part of the logic: 400 and 401, 500 to 503 and 700 to 702 each encode the
// value that is stored, so renumbering a button changes what OK writes.
bool RunProfilePointSetupDialog(Program& program, Host& host) {
  Template t("Profile Point Setup", 250, 170);
  t.Group("Profile Point Detection", 7, 5, 115, 28)
      .Radio(401, "&Enable", kDetectionGroup, 14, 17, 45, 10)
      .Radio(400, "D&isable", kDetectionGroup, 64, 17, 50, 10);
  t.Text("Minimum Range:", 7, 42, 60, 10)
      .EditWithArrows(kMinRangeEdit, 1000, 70, 40, 32, 12)
      .Label(101, 112, 42, 30, 10);
  t.Text("Minimum Depth:", 7, 58, 60, 10)
      .EditWithArrows(kMinDepthEdit, 3000, 70, 56, 32, 12)
      .Label(301, 112, 58, 30, 10);
  t.Text("(below sonar)", 7, 68, 60, 10);
  t.Group("Display", 128, 5, 115, 78)
      .Radio(500, "&High Mix", kDisplayTypeGroup, 135, 17, 100, 10)
      .Radio(501, "&Med Mix", kDisplayTypeGroup, 135, 29, 100, 10)
      .Radio(502, "&Low Mix", kDisplayTypeGroup, 135, 41, 100, 10)
      .Radio(503, "&Points Only", kDisplayTypeGroup, 135, 53, 100, 10)
      .Check(kArtificialBottom, "&Artificial Bottom", 135, 67, 100, 10);
  t.Group("Filter", 7, 86, 236, 52)
      .Radio(700, "&First Return", kFilterGroup, 14, 98, 80, 10)
      .Radio(701, "Ma&ximum Return", kFilterGroup, 14, 110, 80, 10)
      .Radio(702, "&Bottom Following", kFilterGroup, 14, 122, 80, 10)
      .Button(kAdvancedFilter, "Ad&vanced Filter Settings...", 110, 108, 120, 14);
  t.Button(kDialogOk, "&Ok", 30, 148, 50, 14, true)
      .Button(kDefaultsButton, "&Defaults", 100, 148, 50, 14)
      .Button(kDialogCancel, "&Cancel", 170, 148, 50, 14);
  ProfilePointLogic logic(program, host);
  return t.Run(&logic, host) == kDialogOk;
}

// Changes filter in place on OK and leaves it untouched otherwise. samples_per_beam is needed only
// to convert the outlier limit between samples and percent.
bool RunProfileFilterDialog(ProfileFilterSettings& filter, int samples_per_beam, Host& host) {
  Template t("Advanced Filter Settings", 250, 150);
  t.Text("Max. Points:", 7, 9, 90, 10).EditWithArrows(kMaxPointsEdit, 1000, 100, 7, 24, 12);
  t.Text("No. of Segments:", 7, 25, 90, 10).EditWithArrows(kSegmentsEdit, 2000, 100, 23, 24, 12);
  // Bars 3000, 4000 and 5000 are served by ProfileFilterLogic::OnArrow, unlike the two above.
  t.Text("No. of Depth Bins:", 7, 41, 90, 10).EditWithArrows(kDepthBinsEdit, 3000, 100, 39, 24, 12);
  t.Text("Background Level:", 7, 57, 90, 10).EditWithArrows(kBackgroundEdit, 4000, 100, 55, 24, 12);
  t.Check(103, "&Remove short outliers", 7, 73, 125, 10)
      .Text("above", 7, 85, 30, 10)
      .EditWithArrows(kOutlierEdit, 5000, 100, 83, 24, 12)
      .Text("% of range", 136, 85, 60, 10);
  t.Check(101, "&Flat Bottom Filter", 140, 7, 100, 10)
      .Check(102, "&Main Filter", 140, 21, 100, 10)
      .Check(105, "&Show removed points", 140, 35, 100, 10)
      .Check(106, "Fill &between beams", 140, 49, 100, 10)
      .Check(107, "&Along Track Averaging", 140, 63, 100, 10);
  t.Button(kDialogOk, "&Ok", 30, 126, 50, 14, true)
      .Button(kDefaultsButton, "&Defaults", 100, 126, 50, 14)
      .Button(kDialogCancel, "&Cancel", 170, 126, 50, 14);
  ProfileFilterLogic logic(filter, samples_per_beam, host);
  return t.Run(&logic, host) == kDialogOk;
}

bool RunDataOutputDialog(Program& program, Host& host) {
  Template t("Data Output Setup", 220, 110);
  t.Group("Output", 7, 5, 100, 56)
      .Radio(500, "&None", kOutputTypeGroup, 14, 17, 85, 10)
      .Radio(501, "Q9&P (Point Output)", kOutputTypeGroup, 14, 30, 85, 10)
      .Radio(502, "Q9&B (Beam Output)", kOutputTypeGroup, 14, 43, 85, 10);
  t.Check(kIncludeIntensities, "&Include Intensities", 14, 66, 90, 10);
  // Created without text because the wording depends on whether a file is already open; the logic
  // fills it in when the dialog starts.
  t.Button(kQ9PFileButton, {}, 115, 12, 98, 14).Button(kQ9BFileButton, {}, 115, 32, 98, 14);
  t.Button(kDialogOk, "&Ok", 40, 88, 60, 14, true).Button(kDialogCancel, "&Cancel", 120, 88, 60, 14);
  DataOutputLogic logic(program, host);
  return t.Run(&logic, host) == kDialogOk;
}

}  // namespace orvolt
