// A modal dialog as data: its controls by id (edits with their arrow bars, labels, radio button
// groups, check boxes, combo boxes, push buttons), the working copy they hold while the dialog is
// open, and the dialog's logic, which hears every action and alone decides what is stored. Any
// host shows any dialog model; the settings are written by the logic on OK, never by the model.
//
// Defaults follow the classic dialog manager: a radio button click checks it and unchecks the
// rest of its group, a check box click toggles it, button 1 (OK) ends the dialog with kDialogOk
// and button 2, the close box and Escape end it with kDialogCancel, unless the logic handles the
// command itself (to validate before closing, say). Setting an edit's text, by the logic or the
// person, reports the change as typing does.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog_source.h"
#include "platform/host.h"

namespace orvolt {

class DialogModel;

class DialogLogic {
 public:
  virtual ~DialogLogic() = default;
  virtual void OnInit(DialogModel&) {}
  // A push button, radio button or check box (after its automatic check), or the close box as
  // command kDialogCancel. Returns true when it handled the command.
  virtual bool OnCommand(DialogModel&, int /*id*/) { return false; }
  virtual void OnEditChanged(DialogModel&, int /*id*/) {}
  virtual void OnSelectionChanged(DialogModel&, int /*id*/) {}
  // An arrow of an Arrows control; direction +1 up, -1 down. Returns true when it handled it,
  // else a numeric field bound to those arrows steps.
  virtual bool OnArrow(DialogModel&, int /*arrows_id*/, int /*direction*/) { return false; }
};

// An edit with its arrow bar holding one number of the working copy. Typing re-parses the
// first max_chars characters (atol or atof); an arrow adds or subtracts the step, clamps at the
// limit it passed and rewrites the edit with the format, whose text is parsed back in turn.
struct NumericField {
  int edit_id = 0;
  int arrows_id = 0;
  bool integer = false;
  bool single_precision = false;  // the value is held as a float
  int max_chars = 0;              // 0: the whole text
  double step = 1;
  double low = 0;
  double high = 0;
  std::function<std::string(double)> format;
};

class DialogModel final : public DialogSource {
 public:
  DialogModel(std::string caption, Size client_size, std::vector<DialogControl> controls,
              DialogLogic* logic = nullptr);

  // Runs the logic's OnInit, then the dialog on the host; returns the result.
  int Run(Host& host, WindowId owner);

  void AddNumericField(NumericField field);
  double FieldValue(int edit_id) const;
  // Sets the value and writes it into the edit with the field's format.
  void SetFieldValue(int edit_id, double value);

  bool Has(int id) const { return Find(id) != nullptr; }
  std::string Text(int id) const;
  void SetText(int id, std::string text);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  // Checks the radio button and unchecks the others of its group.
  void CheckRadio(int id);
  // The checked radio button of the group, or 0.
  int CheckedRadio(int group) const;
  bool IsEnabled(int id) const;
  void Enable(int id, bool enabled);
  int Selected(int id) const;
  void Select(int id, int index);
  void SetItems(int id, std::vector<std::string> items);
  void SetPosition(Point screen) { position_ = screen; }
  void End(int result) { result_ = result; }

  std::string Caption() const override { return caption_; }
  Size ClientSize() const override { return client_size_; }
  std::optional<Point> Position() const override { return position_; }
  std::vector<DialogControl> Controls() const override { return controls_; }
  int Revision() const override { return revision_; }
  void Notify(const DialogEvent& event) override;
  std::optional<int> Result() const override { return result_; }

 private:
  DialogControl* Find(int id);
  const DialogControl* Find(int id) const;
  void EditChanged(int id);
  void Command(int id);
  double Normalise(const NumericField& field, double value) const;

  std::string caption_;
  Size client_size_;
  std::vector<DialogControl> controls_;
  DialogLogic* logic_;
  std::map<int, NumericField> fields_;  // by edit id
  std::map<int, double> values_;        // by edit id
  std::optional<Point> position_;
  std::optional<int> result_;
  int revision_ = 0;
};

}  // namespace orvolt
