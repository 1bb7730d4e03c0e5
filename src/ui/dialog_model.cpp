/*
 * Turns host events into changes of a dialog's controls and passes them to its logic. Notify
 * checks that the control exists, is enabled and suits the event, updates it through the same
 * setters the logic calls, then lets the logic react. End stores the result, and from then on
 * Notify drops events. Edit text and numeric values are kept in step through SetText, which
 * re-parses a bound edit each time it is set.
 */
#include "ui/dialog_model.h"

#include "platform/decimal_text.h"

namespace orvolt {

DialogModel::DialogModel(std::string caption, Size client_size, std::vector<DialogControl> controls,
                         DialogLogic* logic)
    : caption_(std::move(caption)),
      client_size_(client_size),
      controls_(std::move(controls)),
      logic_(logic) {}

int DialogModel::Run(Host& host, WindowId owner) {
  // Cleared first, so a model can be run again. If OnInit calls End, the host is never asked to
  // show the dialog.
  result_.reset();
  if (logic_) logic_->OnInit(*this);
  if (result_) return *result_;  // the logic may refuse to open
  return host.RunDialog(owner, *this);
}

// A linear search in which the first control with the id wins. The pointer stays good because no
// method here adds or removes controls after construction.
DialogControl* DialogModel::Find(int id) {
  for (DialogControl& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

const DialogControl* DialogModel::Find(int id) const {
  for (const DialogControl& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

void DialogModel::AddNumericField(NumericField field) {
  // The starting value comes from the text already in the edit, so the control's text must be set
  // before the field is added, or set again afterwards.
  values_[field.edit_id] = ParseLeadingDouble(Text(field.edit_id));
  fields_[field.edit_id] = std::move(field);
}

double DialogModel::FieldValue(int edit_id) const {
  auto it = values_.find(edit_id);
  return it == values_.end() ? 0.0 : it->second;
}

// Rounds through a float for single-precision fields, so stored values and limit checks see the
// number a float would hold.
double DialogModel::Normalise(const NumericField& field, double value) const {
  return field.single_precision ? static_cast<double>(ToSingle(value)) : value;
}

void DialogModel::SetFieldValue(int edit_id, double value) {
  auto it = fields_.find(edit_id);
  if (it == fields_.end()) return;
  values_[edit_id] = Normalise(it->second, value);
  // SetText leads back to EditChanged, which parses the formatted text over the value just stored.
  // With a format showing one decimal, 1.26 becomes "1.3" and FieldValue then returns 1.3.
  SetText(edit_id,
          it->second.format ? it->second.format(values_[edit_id]) : std::to_string(values_[edit_id]));
}

std::string DialogModel::Text(int id) const {
  const DialogControl* c = Find(id);
  return c ? c->text : std::string();
}

void DialogModel::SetText(int id, std::string text) {
  DialogControl* c = Find(id);
  if (!c) return;
  // The cut counts bytes and applies to edits with a limit above 0; other controls keep the whole
  // text.
  if (c->kind == ControlKind::Edit && c->max_chars > 0 && static_cast<int>(text.size()) > c->max_chars)
    text.resize(c->max_chars);
  c->text = std::move(text);
  ++revision_;
  // Reported even when the text is the same, so logic that sets an edit from its own OnEditChanged
  // re-enters it and needs a condition that ends the recursion.
  if (c->kind == ControlKind::Edit) EditChanged(id);
}

bool DialogModel::IsChecked(int id) const {
  const DialogControl* c = Find(id);
  return c && c->checked;
}

void DialogModel::SetChecked(int id, bool checked) {
  if (DialogControl* c = Find(id); c && c->checked != checked) {
    c->checked = checked;
    ++revision_;
  }
}

void DialogModel::CheckRadio(int id) {
  const DialogControl* chosen = Find(id);
  if (!chosen) return;
  const int group = chosen->group;
  for (DialogControl& c : controls_)
    if (c.kind == ControlKind::RadioButton && c.group == group) c.checked = c.id == id;
  ++revision_;
}

int DialogModel::CheckedRadio(int group) const {
  for (const DialogControl& c : controls_)
    if (c.kind == ControlKind::RadioButton && c.group == group && c.checked) return c.id;
  return 0;
}

bool DialogModel::IsEnabled(int id) const {
  const DialogControl* c = Find(id);
  return c && c->enabled;
}

void DialogModel::Enable(int id, bool enabled) {
  if (DialogControl* c = Find(id); c && c->enabled != enabled) {
    c->enabled = enabled;
    ++revision_;
  }
}

int DialogModel::Selected(int id) const {
  const DialogControl* c = Find(id);
  return c ? c->selected : -1;
}

void DialogModel::Select(int id, int index) {
  DialogControl* c = Find(id);
  if (!c) return;
  // An index outside the list clears the selection: with 3 items, 2 is kept while 3 becomes -1.
  c->selected = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
  ++revision_;
}

void DialogModel::SetItems(int id, std::vector<std::string> items) {
  DialogControl* c = Find(id);
  if (!c) return;
  c->items = std::move(items);
  // The old index would point into a different list, so it is dropped. Logic that wants a
  // selection calls Select after SetItems.
  c->selected = -1;
  ++revision_;
}

void DialogModel::EditChanged(int id) {
  if (auto it = fields_.find(id); it != fields_.end()) {
    const NumericField& field = it->second;
    // Find cannot return null here, as SetText, the one caller, has already found the control. The
    // view points into the control's text, so parsing must finish before the logic below can
    // change it.
    std::string_view text = Find(id)->text;
    // Shortens only what is parsed; the edit keeps its text. With max_chars 3, "12345" stays
    // visible and counts as 123.
    if (field.max_chars > 0 && static_cast<int>(text.size()) > field.max_chars)
      text = text.substr(0, field.max_chars);
    const double parsed =
        field.integer ? static_cast<double>(ParseLeadingLong(text)) : ParseLeadingDouble(text);
    values_[id] = Normalise(field, parsed);
  }
  if (logic_) logic_->OnEditChanged(*this, id);
}

void DialogModel::Command(int id) {
  if (logic_ && logic_->OnCommand(*this, id)) return;
  if (id == kDialogOk || id == kDialogCancel) End(id);
}

void DialogModel::Notify(const DialogEvent& event) {
  if (result_) return;
  switch (event.kind) {
    case DialogEventKind::EditChanged: {
      DialogControl* c = Find(event.id);
      if (!c || c->kind != ControlKind::Edit || !c->enabled) return;
      SetText(event.id, event.text);
      return;
    }
    case DialogEventKind::Clicked: {
      const DialogControl* c = Find(event.id);
      if (!c || !c->enabled) return;
      // The control changes before Command runs, so OnCommand already sees the new check state.
      if (c->kind == ControlKind::RadioButton) CheckRadio(event.id);
      if (c->kind == ControlKind::CheckBox) SetChecked(event.id, !c->checked);
      Command(event.id);
      return;
    }
    case DialogEventKind::SelectionChanged: {
      const DialogControl* c = Find(event.id);
      if (!c || c->kind != ControlKind::ComboBox || !c->enabled) return;
      Select(event.id, event.index);
      if (logic_) logic_->OnSelectionChanged(*this, event.id);
      return;
    }
    case DialogEventKind::ArrowUp:
    case DialogEventKind::ArrowDown: {
      const DialogControl* c = Find(event.id);
      if (!c || c->kind != ControlKind::Arrows || !c->enabled) return;
      const int direction = event.kind == DialogEventKind::ArrowUp ? 1 : -1;
      if (logic_ && logic_->OnArrow(*this, event.id, direction)) return;
      for (const auto& [edit_id, field] : fields_) {
        if (field.arrows_id != event.id) continue;
        // Only the limit in the direction of travel is tested. With limits 0 to 10 and step 1, a
        // typed 50 goes to 49 on arrow down but straight to 10 on arrow up.
        double v = Normalise(field, FieldValue(edit_id) + direction * field.step);
        if (direction > 0 && v > field.high) v = field.high;
        if (direction < 0 && v < field.low) v = field.low;
        SetFieldValue(edit_id, v);
      }
      return;
    }
    case DialogEventKind::Close:
      Command(kDialogCancel);
      return;
  }
}

}  // namespace orvolt
