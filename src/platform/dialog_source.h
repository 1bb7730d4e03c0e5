// What a host needs to show a modal dialog: its caption, client size and position, the controls
// as they stand, and a way to report what the person does. The core's dialog model provides it
// and decides everything; the host only renders controls, forwards events and closes the dialog
// once the model has a result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace orvolt {

inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

enum class ControlKind {
  Label,        // static text
  Edit,         // one-line text field
  Arrows,       // the small vertical scroll bar beside an edit: up and down arrows only
  RadioButton,  // the model keeps one checked per group
  CheckBox,
  ComboBox,  // drop-down list, no typing
  PushButton,
  GroupBox,  // a frame with a title around other controls
};

struct DialogControl {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  Rect rect{};  // client pixels
  std::string text{};
  bool checked = false;  // radio buttons and check boxes
  bool enabled = true;
  bool default_button = false;
  int group = 0;                     // radio buttons of one group share it
  int max_chars = 0;                 // edits: 0 = no limit
  std::vector<std::string> items{};  // combo boxes
  int selected = -1;                 // combo boxes: the selected item, -1 none
};

enum class DialogEventKind {
  EditChanged,       // the person changed an edit's text (text holds it)
  Clicked,           // button, radio button or check box pressed
  SelectionChanged,  // combo box selection (index holds it)
  ArrowUp,           // an Arrows control's up arrow (id is the Arrows control)
  ArrowDown,
  Close,  // the window's close box or Escape
};

struct DialogEvent {
  DialogEventKind kind = DialogEventKind::Clicked;
  int id = 0;
  std::string text{};
  int index = -1;
};

class DialogSource {
 public:
  virtual ~DialogSource() = default;
  virtual std::string Caption() const = 0;
  virtual Size ClientSize() const = 0;
  // The screen position of the dialog's outer frame, when the model sets one.
  virtual std::optional<Point> Position() const = 0;
  virtual std::vector<DialogControl> Controls() const = 0;
  // Grows whenever a control changes, so a host re-reads the controls only then.
  virtual int Revision() const = 0;
  // Reports one action; the model may change controls, show message boxes or end the dialog.
  virtual void Notify(const DialogEvent& event) = 0;
  // The dialog's result once its logic ended it (kDialogOk, kDialogCancel or a button's id).
  virtual std::optional<int> Result() const = 0;
};

}  // namespace orvolt
