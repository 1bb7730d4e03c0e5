// The dialog model: default button and close handling, radio groups and check boxes, numeric
// fields with their arrows, and the logic's say over every action.
#include "ui/dialog_model.h"

#include <gtest/gtest.h>

#include "platform/decimal_text.h"
#include "platform/headless_host.h"

namespace orvolt {
namespace {

// The members not set here keep the defaults of DialogControl; group 0 is what controls outside
// the two radio groups get.
DialogControl Make(int id, ControlKind kind, std::string text = {}, int group = 0) {
  DialogControl c;
  c.id = id;
  c.kind = kind;
  c.text = std::move(text);
  c.group = group;
  return c;
}

// Every test builds its model from this set. Radio buttons 500 to 502 form group 1 and 700 sits by
// itself in group 2, so a click in one group can be shown to spare the other. Edit 100 starts with
// a readable number, which a numeric field added on it picks up.
std::vector<DialogControl> Controls() {
  return {Make(100, ControlKind::Edit, "1500.0"),
          Make(1000, ControlKind::Arrows),
          Make(500, ControlKind::RadioButton, "High Mix", 1),
          Make(501, ControlKind::RadioButton, "Med Mix", 1),
          Make(502, ControlKind::RadioButton, "Low Mix", 1),
          Make(700, ControlKind::RadioButton, "First", 2),
          Make(600, ControlKind::CheckBox, "Artificial Bottom"),
          Make(300, ControlKind::ComboBox),
          Make(7002, ControlKind::PushButton, "Advanced..."),
          Make(1, ControlKind::PushButton, "Ok"),
          Make(2, ControlKind::PushButton, "Cancel")};
}

DialogEvent Click(int id) {
  return DialogEvent{.kind = DialogEventKind::Clicked, .id = id};
}

TEST(DialogModel, OkCancelAndCloseEndTheDialogByDefault) {
  struct Case {
    DialogEvent event;
    int result;
  };
  const Case cases[] = {
      {Click(kDialogOk), kDialogOk},
      {Click(kDialogCancel), kDialogCancel},
      {DialogEvent{.kind = DialogEventKind::Close}, kDialogCancel},
  };
  for (const Case& c : cases) {
    // A model ends once and then ignores events, so every case needs a fresh one.
    DialogModel model("Test", {200, 100}, Controls());
    model.Notify(Click(7002));
    EXPECT_FALSE(model.Result()) << "other buttons do not end it";
    model.Notify(c.event);
    EXPECT_EQ(model.Result(), c.result);
    model.Notify(Click(kDialogOk));  // nothing happens after the end
    EXPECT_EQ(model.Result(), c.result);
  }
}

TEST(DialogModel, RadioButtonsKeepOneCheckedPerGroupAndCheckBoxesToggle) {
  DialogModel model("Test", {200, 100}, Controls());
  // Checked before the clicks in group 1: a click that cleared every radio button, and not just
  // its own group, would show up in the check on 700 below.
  model.CheckRadio(700);
  model.Notify(Click(501));
  EXPECT_EQ(model.CheckedRadio(1), 501);
  model.Notify(Click(502));
  EXPECT_EQ(model.CheckedRadio(1), 502);
  EXPECT_FALSE(model.IsChecked(501));
  EXPECT_TRUE(model.IsChecked(700)) << "another group is left alone";
  model.Notify(Click(600));
  EXPECT_TRUE(model.IsChecked(600));
  model.Notify(Click(600));
  EXPECT_FALSE(model.IsChecked(600));
  // A disabled control hears nothing.
  model.Enable(500, false);
  model.Notify(Click(500));
  EXPECT_EQ(model.CheckedRadio(1), 502);
}

TEST(DialogModel, ComboSelectionAndRevision) {
  DialogModel model("Test", {200, 100}, Controls());
  // The test asks for growth, not for a particular count, so the number of steps taken by SetItems
  // and Select together is left open.
  const int before = model.Revision();
  model.SetItems(300, {"4800", "9600", "19200"});
  model.Select(300, 1);
  EXPECT_GT(model.Revision(), before);
  model.Notify(DialogEvent{.kind = DialogEventKind::SelectionChanged, .id = 300, .index = 2});
  EXPECT_EQ(model.Selected(300), 2);
  // Three items make 0 to 2 the valid indexes. An index of 7 is neither clamped to 2 nor dropped
  // in favour of the earlier selection; it clears the selection.
  model.Select(300, 7);
  EXPECT_EQ(model.Selected(300), -1) << "beyond the list is no selection";
}

NumericField VelocityField() {
  NumericField f;
  f.edit_id = 100;
  f.arrows_id = 1000;
  f.max_chars = 6;
  f.step = 0.1;
  f.low = 1400.0;
  f.high = 1600.0;
  // The value passes through a float, so typed 1599.9 reads back as 1599.9f widened to double,
  // which differs from the double 1599.9.
  f.single_precision = true;
  f.format = [](double v) { return FormatFixed(v, 6, 1, true); };
  return f;
}

TEST(DialogModel, NumericFieldParsesTypingAndStepsWithItsArrows) {
  DialogModel model("Sound Velocity", {200, 100}, Controls());
  model.AddNumericField(VelocityField());
  EXPECT_FLOAT_EQ(static_cast<float>(model.FieldValue(100)), 1500.0f);
  // Typing: only the first 6 characters count.
  model.Notify(DialogEvent{.kind = DialogEventKind::EditChanged, .id = 100, .text = "1599.98765"});
  EXPECT_EQ(model.FieldValue(100), static_cast<double>(1599.9f));
  // Up from 1599.9 passes the limit and stops at it; the text shows the format.
  model.Notify(DialogEvent{.kind = DialogEventKind::ArrowUp, .id = 1000});
  model.Notify(DialogEvent{.kind = DialogEventKind::ArrowUp, .id = 1000});
  EXPECT_EQ(model.Text(100), "1600.0");
  EXPECT_EQ(model.FieldValue(100), 1600.0);
  // Cut to six characters this is "1400.0", which is already the low limit, so the arrow down has
  // nowhere to go.
  model.Notify(DialogEvent{.kind = DialogEventKind::EditChanged, .id = 100, .text = "1400.04"});
  model.Notify(DialogEvent{.kind = DialogEventKind::ArrowDown, .id = 1000});
  EXPECT_EQ(model.Text(100), "1400.0");
  // Text that is no number reads as 0.
  model.Notify(DialogEvent{.kind = DialogEventKind::EditChanged, .id = 100, .text = "abc"});
  EXPECT_EQ(model.FieldValue(100), 0.0);
}

TEST(DialogModel, ArrowRewritesAreParsedBackAsTypingWouldBe) {
  DialogModel model("Test", {200, 100}, Controls());
  NumericField f = VelocityField();
  // Kept in double so that the parsed text equals the literal 1500.1 exactly; rounded to float it
  // would not.
  f.single_precision = false;
  f.format = [](double v) { return FormatFixed(v, 6, 1, true); };
  model.AddNumericField(f);
  model.SetFieldValue(100, 1500.06);  // shows 1500.1, and that is the value now
  EXPECT_EQ(model.Text(100), "1500.1");
  EXPECT_EQ(model.FieldValue(100), 1500.1);
}

// Logic that validates on OK, and takes the arrows of its own accord.
class CheckingLogic final : public DialogLogic {
 public:
  void OnInit(DialogModel& model) override { model.SetText(100, "12"); }
  bool OnCommand(DialogModel& model, int id) override {
    // Recorded before any decision, so a refused OK is counted as well.
    commands.push_back(id);
    // Returning false hands the command back to the model, whose default then applies: Cancel ends
    // the dialog.
    if (id != kDialogOk) return false;
    // Returning true claims the command. As End is not called on this path, the dialog stays open
    // with no result.
    if (ParseLeadingLong(model.Text(100)) > 30) return true;  // stays open
    model.End(kDialogOk);
    return true;
  }
  void OnEditChanged(DialogModel&, int id) override { edits.push_back(id); }
  bool OnArrow(DialogModel& model, int, int direction) override {
    model.SetText(100, direction > 0 ? "up" : "down");
    // Claiming the arrow keeps the model from stepping the numeric field and overwriting this
    // text.
    return true;
  }
  std::vector<int> commands;
  std::vector<int> edits;
};

TEST(DialogModel, LogicDecidesWhenOkEnds) {
  CheckingLogic logic;
  DialogModel model("Profile Tilt Angle", {200, 100}, Controls(), &logic);
  HeadlessHost host;
  // The queued function plays the user while Run is in progress, after OnInit has set its text.
  host.QueueDialogAnswer([](DialogSource& d) {
    d.Notify(DialogEvent{.kind = DialogEventKind::EditChanged, .id = 100, .text = "45"});
    d.Notify(Click(kDialogOk));  // refused: 45 is beyond 30
    EXPECT_FALSE(d.Result());
    d.Notify(DialogEvent{.kind = DialogEventKind::EditChanged, .id = 100, .text = "20"});
    d.Notify(Click(kDialogOk));
  });
  EXPECT_EQ(model.Run(host, kMainWindow), kDialogOk);
  EXPECT_EQ(logic.commands, (std::vector<int>{kDialogOk, kDialogOk}));
  // One entry each for the "12" of OnInit, the typed "45" and the typed "20".
  EXPECT_EQ(logic.edits, (std::vector<int>{100, 100, 100})) << "the init text counts as a change too";
  EXPECT_EQ(host.dialog_captions, (std::vector<std::string>{"Profile Tilt Angle"}));
}

TEST(DialogModel, LogicCanTakeOverTheArrowsAndCloseBox) {
  CheckingLogic logic;
  DialogModel model("Test", {200, 100}, Controls(), &logic);
  // With the field registered, an unclaimed arrow up would step 1500.0 to "1500.1"; finding "up"
  // proves that the logic was asked first.
  model.AddNumericField(VelocityField());
  model.Notify(DialogEvent{.kind = DialogEventKind::ArrowUp, .id = 1000});
  EXPECT_EQ(model.Text(100), "up");
  HeadlessHost host;  // unscripted: closed by its close box
  EXPECT_EQ(model.Run(host, kMainWindow), kDialogCancel);
  // The close box reaches the logic as a Cancel command; the logic declines it, so the default
  // ends the dialog.
  EXPECT_EQ(logic.commands.back(), kDialogCancel);
}

}  // namespace
}  // namespace orvolt
