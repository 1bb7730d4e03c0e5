/*
 * Shows a DialogSource as a modal window and returns the model's result. The constructor creates
 * the widgets once from the model's control list; from then on a user action goes through Send to
 * the model, and Refresh copies the model's state back when its revision number has moved. The
 * model owns text, check marks and selections, so what a widget shows after a click is whatever
 * the model decided. Widgets and controls are matched by control id.
 */
#include "qt_dialog.h"

#include <QtGui/QFont>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <map>

namespace orvolt {
namespace {

QRect ToQRect(const Rect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}
QString ToQString(const std::string& s) {
  return QString::fromStdString(s);
}

class ModelDialog final : public QDialog {
 public:
  ModelDialog(QWidget* owner, DialogSource& model) : QDialog(owner), model_(model) {
    setWindowTitle(ToQString(model.Caption()));
    // Templates are laid out in units of the 13-pixel interface font; text of the same height
    // fits the controls they place.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    const Size size = model.ClientSize();
    setFixedSize(size.width, size.height);
    // A model without a position leaves the placing to Qt.
    if (auto p = model.Position()) move(p->x, p->y);
    const auto controls = model.Controls();
    // Group boxes first, so that the controls inside them stay on top.
    for (const DialogControl& c : controls)
      if (c.kind == ControlKind::GroupBox) Build(c);
    // Qt's default Tab order is the order of creation, so building in model order gives the field
    // order.
    for (const DialogControl& c : controls)
      if (c.kind != ControlKind::GroupBox) Build(c);
    // Build leaves the widgets blank. They must be filled before the focus is set, because
    // selectAll can only select text that is already there.
    Refresh();
    FocusFirstField(controls);
  }

  // The close box and Escape: the model decides whether the dialog ends.
  void reject() override { Send(DialogEvent{DialogEventKind::Close, 0, {}, -1}); }

 private:
  // Creates one bare widget, places it and registers it under its id; text and state come later
  // from Refresh. The connected signals are those Qt sends for user actions (textEdited, clicked,
  // activated), not the ones for any change of value.
  void Build(const DialogControl& c) {
    QWidget* widget = nullptr;
    const int id = c.id;
    switch (c.kind) {
      case ControlKind::Label:
        widget = new QLabel(this);
        break;
      case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        // Zero or less keeps Qt's own length limit.
        if (c.max_chars > 0) edit->setMaxLength(c.max_chars);
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
          Send(DialogEvent{DialogEventKind::EditChanged, id, text.toStdString(), -1});
        });
        widget = edit;
        break;
      }
      case ControlKind::Arrows: {
        auto* box = new QWidget(this);
        auto* up = new QToolButton(box);
        auto* down = new QToolButton(box);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {up, down}) {
          // Holding an arrow down sends a stream of ArrowUp or ArrowDown events, one for each
          // repeated click.
          b->setAutoRepeat(true);
          b->setFocusPolicy(Qt::NoFocus);  // Tab walks from field to field, not through the arrows
        }
        // The lower arrow takes the odd pixel: a height of 21 gives 10 above and 11 below.
        const int h = c.rect.Height() / 2;
        up->setGeometry(0, 0, c.rect.Width(), h);
        down->setGeometry(0, h, c.rect.Width(), c.rect.Height() - h);
        up->setObjectName(QStringLiteral("up"));
        down->setObjectName(QStringLiteral("down"));
        connect(up, &QToolButton::clicked, this, [this, id] {
          Send(DialogEvent{DialogEventKind::ArrowUp, id, {}, -1});
        });
        connect(down, &QToolButton::clicked, this, [this, id] {
          Send(DialogEvent{DialogEventKind::ArrowDown, id, {}, -1});
        });
        widget = box;
        break;
      }
      case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(this);
        radio->setAutoExclusive(false);  // the model keeps the group
        connect(radio, &QRadioButton::clicked, this, [this, id] {
          Send(DialogEvent{DialogEventKind::Clicked, id, {}, -1});
        });
        widget = radio;
        break;
      }
      case ControlKind::CheckBox: {
        auto* check = new QCheckBox(this);
        connect(check, &QCheckBox::clicked, this, [this, id] {
          Send(DialogEvent{DialogEventKind::Clicked, id, {}, -1});
        });
        widget = check;
        break;
      }
      case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        connect(combo, &QComboBox::activated, this, [this, id](int index) {
          Send(DialogEvent{DialogEventKind::SelectionChanged, id, {}, index});
        });
        widget = combo;
        break;
      }
      case ControlKind::PushButton: {
        auto* button = new QPushButton(this);
        // With autoDefault on, a button that has the focus would become the default and take
        // Return from the one the model names.
        button->setAutoDefault(false);
        button->setDefault(c.default_button);
        connect(button, &QPushButton::clicked, this, [this, id] {
          Send(DialogEvent{DialogEventKind::Clicked, id, {}, -1});
        });
        widget = button;
        break;
      }
      case ControlKind::GroupBox:
        widget = new QGroupBox(this);
        break;
    }
    widget->setGeometry(ToQRect(c.rect));
    // The control id doubles as the object name, so a widget can be looked up from outside by its
    // number.
    widget->setObjectName(QString::number(id));
    widgets_[id] = {c.kind, widget};
  }

  // The first enabled edit takes the focus with its text selected, so typing replaces it; a
  // dialog without one starts on its default button. Return presses the default button (the
  // dialog's own key handling), Escape is reject(), Tab follows the controls' order.
  void FocusFirstField(const std::vector<DialogControl>& controls) {
    QWidget* first = nullptr;
    for (const DialogControl& c : controls) {
      if (!c.enabled) continue;
      if (c.kind == ControlKind::Edit) {
        auto* edit = static_cast<QLineEdit*>(widgets_[c.id].second);
        edit->selectAll();
        first = edit;
        break;
      }
      // Only a fallback: the loop goes on, and an enabled edit further down still replaces the
      // button.
      if (!first && c.kind == ControlKind::PushButton && c.default_button) first = widgets_[c.id].second;
    }
    if (first) first->setFocus(Qt::OtherFocusReason);
  }

  // Delivers one action and then lets the model steer. A result ends the dialog without a last
  // refresh; no result leaves it open, even after a Close event. The widgets are touched only if
  // the revision changed.
  void Send(const DialogEvent& event) {
    model_.Notify(event);
    if (auto result = model_.Result()) {
      done(*result);
      return;
    }
    if (model_.Revision() != revision_) Refresh();
  }

  // Mirrors the model's controls without reporting the changes back.
  void Refresh() {
    revision_ = model_.Revision();
    for (const DialogControl& c : model_.Controls()) {
      auto it = widgets_.find(c.id);
      // An id that was not there at construction has no widget and is skipped; controls are not
      // added later.
      if (it == widgets_.end()) continue;
      QWidget* w = it->second.second;
      const QSignalBlocker block(w);
      w->setEnabled(c.enabled);
      const QString text = ToQString(c.text);
      switch (c.kind) {
        case ControlKind::Label:
          static_cast<QLabel*>(w)->setText(text);
          break;
        case ControlKind::Edit: {
          auto* edit = static_cast<QLineEdit*>(w);
          // Setting equal text again would move the cursor to the end and drop the selection,
          // which would disturb typing in the middle of a field.
          if (edit->text() != text) edit->setText(text);
          break;
        }
        case ControlKind::RadioButton:
        case ControlKind::CheckBox:
          static_cast<QAbstractButton*>(w)->setText(text);
          static_cast<QAbstractButton*>(w)->setChecked(c.checked);
          break;
        case ControlKind::ComboBox: {
          auto* combo = static_cast<QComboBox*>(w);
          QStringList items;
          for (const std::string& item : c.items) items << ToQString(item);
          QStringList current;
          for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
          // The list is rebuilt only when an item differs, since clear() throws away the selection
          // and the entries.
          if (current != items) {
            combo->clear();
            combo->addItems(items);
          }
          // Set after the items, as the index refers to the new list; -1 shows no selection.
          combo->setCurrentIndex(c.selected);
          break;
        }
        case ControlKind::PushButton:
          static_cast<QPushButton*>(w)->setText(text);
          break;
        case ControlKind::GroupBox:
          static_cast<QGroupBox*>(w)->setTitle(text);
          break;
        case ControlKind::Arrows:
          break;
      }
    }
  }

  // Held by reference: the model must outlive the window, as it does in RunQtDialog.
  DialogSource& model_;
  std::map<int, std::pair<ControlKind, QWidget*>> widgets_;
  int revision_ = -1;
};

}  // namespace

// A model that already has a result is answered without opening a window. Otherwise the model's
// own result counts and exec's return value is ignored; if the window ended without a result, the
// answer is kDialogCancel.
int RunQtDialog(QWidget* owner, DialogSource& dialog) {
  if (auto result = dialog.Result()) return *result;
  ModelDialog window(owner, dialog);
  window.exec();
  return dialog.Result().value_or(kDialogCancel);
}

}  // namespace orvolt
