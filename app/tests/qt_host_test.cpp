// The Qt front end under the offscreen platform: the full menu bar built from the menu model,
// the main surface on screen pixel for pixel, the window table, input turned into messages,
// presenting from another thread, the dialog renderer and message boxes.
#include "qt_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "imaging/color_tables.h"
#include "platform/decimal_text.h"
#include "platform/device_context.h"
#include "test_pattern.h"
#include "ui/dialog_model.h"
#include "program.h"
#include "support/file_bytes.h"
#include "support/png_picture.h"
#include "support/work_dir.h"
#include "model/menu_ids.h"
#include "ui/menu_model.h"
#include "ui/screen_save.h"
#include "ui/settings_file.h"
#include "ui/setup_dialogs.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// One QApplication serves the whole suite, since Qt allows only one at a time, while each test
// gets a fresh host with every window of the table already created. No menu is attached and the
// tests show the windows they need themselves, so a test that needs the menu bar or real key focus
// has to set that up first.
class QtHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so both must
    // be static and not locals that end with this function.
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    // Runs after the last TearDown, so no host and none of its widgets is left when the
    // application object goes; widgets must not outlive it.
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    host_ = std::make_unique<QtHost>();
    for (const WindowTableEntry& entry : WindowTable()) host_->CreateWindow(entry.id, entry.definition);
  }
  void TearDown() override { host_.reset(); }

  // Takes every waiting message.
  std::vector<Message> Drain() {
    // Taking messages also lets Qt serve its pending events. Several tests therefore call this
    // only for that effect, to get queued repaints or updates from another thread carried out, and
    // drop the result.
    std::vector<Message> out;
    while (auto m = host_->TakeMessage()) out.push_back(*m);
    return out;
  }
  static std::vector<Message> Only(const std::vector<Message>& all, MessageType type) {
    // The order of arrival is kept, so callers may index the result as a sequence.
    std::vector<Message> out;
    for (const Message& m : all)
      if (m.type == type) out.push_back(m);
    return out;
  }
  // Every pixel of the widget's grab against the surface; the first difference, or "".
  static std::string Compare(QWidget* widget, const Surface& surface) {
    // grab() renders the widget through its own painting, so this tests what the paint path draws
    // from the front buffer. The mask below drops the alpha byte that Format_RGB32 fills with
    // 0xFF, leaving the 0xRRGGBB value a surface row holds.
    const QImage grab = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Sizes must agree before the loop, which indexes the grab by the surface's width and height.
    if (grab.width() != surface.width() || grab.height() != surface.height())
      return "size " + std::to_string(grab.width()) + "x" + std::to_string(grab.height());
    for (int y = 0; y < surface.height(); ++y)
      for (int x = 0; x < surface.width(); ++x)
        if ((grab.pixel(x, y) & 0xFFFFFFu) != surface.Row(y)[x])
          return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
  }

  static QApplication* app_;
  MenuModel menu;  // outlives the host, which follows it
  std::unique_ptr<QtHost> host_;
};

QApplication* QtHostTest::app_ = nullptr;

QStringList Texts(const QList<QAction*>& actions) {
  QStringList out;
  // Separators have no useful text, so they become "-" and a menu's whole layout can be compared
  // as one list.
  for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

QAction* ActionFor(QMenuBar* bar, int id) {
  // The search is recursive, so commands in nested submenus are found too, and so are hidden ones.
  // The action that opens a submenu is skipped. An action without data reads as id 0, so only
  // nonzero ids identify a command. The result is null when nothing matches.
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->data().toInt() == id && !a->menu()) return a;
  return nullptr;
}

TEST_F(QtHostTest, MenuBarHoldsTheWholeOrvoltMenu) {
  host_->SetMenu(kMainWindow, menu);
  QMenuBar* bar = host_->MenuBarOf(kMainWindow);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Texts(bar->actions()),
            (QStringList{"&File", "&Color Table", "&Setup", "&Options", "Com &Ports", "&Mode",
                         "&Profile Setup", "&Data Output", "&Video", "&About"}));
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(
      Texts(file->actions()),
      (QStringList{"Data From...", "-", "&Record Start...", "&Playback...", "&Copy Start...", "-",
                   "&Convert .Q91 Sonar File(s) To .Q9P Format...",
                   "&Convert .Q91 Sonar File(s) To .Q9B Format...", "-", "&Save Screen...", "-", "E&xit"}));
  EXPECT_EQ(Texts(file->actions()[0]->menu()->actions()), (QStringList{"&Head", "&File"}));
  // Every command of the model has exactly one action carrying its id.
  int commands = 0;
  // A std::function is needed because the lambda calls itself by name. The ASSERT inside leaves
  // only the current call of the lambda, not the test, so a missing action still lets the walk go
  // on elsewhere.
  std::function<void(const std::vector<MenuNode>&)> count = [&](const std::vector<MenuNode>& nodes) {
    for (const MenuNode& n : nodes) {
      if (n.kind == MenuNode::Kind::Command) {
        ++commands;
        QAction* a = ActionFor(bar, n.id);
        ASSERT_NE(a, nullptr) << n.id;
        EXPECT_EQ(a->text().toStdString(), n.text);
      }
      // Children are visited whatever the kind of the node, but only Command nodes are counted.
      count(n.children);
    }
  };
  count(menu.Snapshot());
  // The walk compares the bar with the model, so an entry lost from the model itself would pass
  // it; the fixed total catches that.
  EXPECT_EQ(commands, 72);
}

TEST_F(QtHostTest, MenuFollowsTheModelFromAnyThreadAndSendsCommands) {
  host_->SetMenu(kMainWindow, menu);
  QMenuBar* bar = host_->MenuBarOf(kMainWindow);
  // These four changes come from the GUI thread, so the checks below expect them in the actions at
  // once, without a Drain. The change made on the other thread further down needs one.
  menu.Check(206, true);
  menu.Enable(15, false);
  menu.Delete(106);
  menu.SetText(15, "&Record Stop...");
  EXPECT_TRUE(ActionFor(bar, 206)->isChecked());
  EXPECT_FALSE(ActionFor(bar, 15)->isEnabled());
  EXPECT_EQ(ActionFor(bar, 15)->text(), "&Record Stop...");
  // A deleted item keeps its QAction and is only hidden, which is why it can still be looked up by
  // id.
  EXPECT_FALSE(ActionFor(bar, 106)->isVisible());
  EXPECT_FALSE(ActionFor(bar, 207)->isCheckable()) << "unchecked items show no mark";
  std::thread other([&] { menu.Check(403, true); });
  other.join();
  Drain();  // runs the handed-over update
  EXPECT_TRUE(ActionFor(bar, 403)->isChecked());
  // Choosing an item sends its command; the check mark stays the model's.
  ActionFor(bar, 206)->trigger();
  const auto commands = Only(Drain(), MessageType::Command);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].param, 206);
  EXPECT_EQ(commands[0].window, kMainWindow);
  // trigger() normally flips the mark of a checkable action, so item 206 would now be unchecked if
  // Qt's own state were allowed to win over the model's.
  EXPECT_TRUE(ActionFor(bar, 206)->isChecked());
}

// "Com &Ports" and "&Profile Setup" share their key: with Com Ports deleted, as it is when GPS
// input is off, the first Alt+P opens Profile Setup.
TEST_F(QtHostTest, ADeletedItemTakesNoKey) {
  // The menu is attached first and the item deleted afterwards, so the deletion has to reach a bar
  // that is already built.
  host_->SetMenu(kMainWindow, menu);
  menu.Delete(kMenuComPorts);
  host_->ShowWindow(kMainWindow);
  QWidget* top = host_->TopLevelOf(kMainWindow);
  top->activateWindow();
  // Menu keys work only in the active window, so the key press must wait until activation has
  // really happened.
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  QMenuBar* bar = host_->MenuBarOf(kMainWindow);
  QMenu* profile_setup = nullptr;
  // Looked up by text, because a hidden action may still take a place in actions() and shift the
  // positions.
  for (QAction* a : bar->actions())
    if (a->text() == "&Profile Setup") profile_setup = a->menu();
  ASSERT_NE(profile_setup, nullptr);
  QTest::keyClick(top, Qt::Key_P, Qt::AltModifier);
  // If both items still claimed Alt+P, Qt would treat the key as ambiguous, and a single press
  // would not be sure to open this menu.
  EXPECT_EQ(QApplication::activePopupWidget(), profile_setup) << "open at the first press";
  // An open popup grabs the input, and the application is shared with the tests that follow.
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

TEST_F(QtHostTest, MainSurfaceAppearsPixelForPixel) {
  host_->SetMenu(kMainWindow, menu);
  host_->ShowWindow(kMainWindow);
  QWidget* top = host_->TopLevelOf(kMainWindow);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  const int menu_height = host_->MenuBarOf(kMainWindow)->height();
  EXPECT_GT(menu_height, 0);
  // The 768 rows include the menu bar, so the client area loses the bar's height: with a bar 22
  // pixels high it would be 1024 x 746.
  EXPECT_EQ(top->size(), QSize(1024, 768));
  EXPECT_EQ(host_->ClientSize(kMainWindow), (Size{1024, 768 - menu_height}));
  Surface& surface = host_->WindowSurface(kMainWindow);
  ASSERT_EQ(surface.width(), 1024);
  const Palette palette = TestPatternPalette();
  DrawTestPattern(surface, palette);
  host_->Present(kMainWindow, surface.Bounds());
  // Present only asks for a repaint; the widget is painted while the events are served here.
  Drain();
  EXPECT_EQ(Compare(host_->ClientWidgetOf(kMainWindow), surface), "");
  // Only the presented part changes on screen.
  DeviceContext dc(surface, palette);
  // The whole surface turns red but only a 10 x 10 square is presented. The rectangle is taller
  // than the client surface, so this also relies on FillRect clipping.
  dc.FillRect(Rect{0, 0, 1024, 768}, Color::Index(127));
  host_->Present(kMainWindow, Rect{10, 10, 20, 20});
  Drain();
  const QImage grab = host_->ClientWidgetOf(kMainWindow)->grab().toImage();
  // Right and bottom edges are exclusive: the square covers 10 to 19, so (15, 15) must be red,
  // while (25, 25) must still show the pattern from the earlier Present.
  EXPECT_EQ(grab.pixel(15, 15) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_NE(grab.pixel(25, 25) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(QtHostTest, PresentFromAnotherThreadNeverTouchesQtThere) {
  host_->ShowWindow(kMainWindow);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_->TopLevelOf(kMainWindow)));
  // The surface is fetched on the GUI thread; the worker then only draws into it and calls
  // Present.
  Surface* surface = &host_->WindowSurface(kMainWindow);
  std::thread link([&] {
    const Palette palette = TestPatternPalette();
    // Eight bands of 40 rows cover rows 0 to 319 in colours 119 to 126; band 7, for example, fills
    // rows 280 to 319 with index 126. Separate calls also show that presents queued before any
    // repaint are all kept.
    for (int band = 0; band < 8; ++band) {
      DeviceContext dc(*surface, palette);
      dc.FillRect(Rect{0, band * 40, 1024, band * 40 + 40}, Color::Index(static_cast<uint8_t>(119 + band)));
      host_->Present(kMainWindow, Rect{0, band * 40, 1024, band * 40 + 40});
    }
  });
  // The join must come before the comparison, which reads the surface without any lock.
  link.join();
  Drain();
  EXPECT_EQ(Compare(host_->ClientWidgetOf(kMainWindow), *surface), "");
}

TEST_F(QtHostTest, AuxiliaryWindowsHaveTheirTitlesPlacesAndOwners) {
  QWidget* main = host_->TopLevelOf(kMainWindow);
  for (const WindowTableEntry& entry : WindowTable()) {
    if (entry.id == kMainWindow) continue;
    QWidget* frame = host_->TopLevelOf(entry.id);
    ASSERT_NE(frame, nullptr) << entry.definition.title;
    EXPECT_FALSE(host_->IsWindowVisible(entry.id));
    const Rect f = entry.definition.frame;
    EXPECT_EQ(host_->WindowFrame(entry.id), f) << entry.definition.title;
    // The two kinds differ in where they hang: a child is a plain widget inside the main window's
    // client widget, while an owned window is a top-level one whose Qt parent is the main window
    // itself.
    if (entry.definition.kind == WindowKind::Child) {
      EXPECT_FALSE(frame->isWindow()) << entry.definition.title;
      EXPECT_EQ(frame->parentWidget(), host_->ClientWidgetOf(kMainWindow)) << entry.definition.title;
      EXPECT_NE(frame->findChild<QLabel*>()->text().toStdString().find(entry.definition.title),
                std::string::npos);
    } else {
      EXPECT_TRUE(frame->isWindow()) << entry.definition.title;
      EXPECT_EQ(frame->parentWidget(), main) << entry.definition.title << " is owned by the main window";
      EXPECT_EQ(frame->windowTitle().toStdString(), entry.definition.title);
      // An owned window's client area is as large as its frame, unlike a child's, which gives up
      // space for border and caption.
      EXPECT_EQ(host_->ClientSize(entry.id), (Size{f.Width(), f.Height()}));
    }
  }
  EXPECT_EQ(main->windowTitle(), "Orvolt Multibeam Sonar");
  host_->SetWindowTitle(kMainWindow, "Orvolt Multibeam Sonar - [No File]");
  EXPECT_EQ(main->windowTitle(), "Orvolt Multibeam Sonar - [No File]");
  EXPECT_EQ(host_->WindowTitle(kMainWindow), "Orvolt Multibeam Sonar - [No File]");
  EXPECT_EQ(host_->WindowTitle(kDiagnosticsWindow), "Diagnostics");
  host_->MoveWindow(kDiagnosticsWindow, Rect{2, 55, 2 + 180, 55 + 300});
  // The frame is 180 x 300. A one-pixel border on each side takes 2 from both directions and the
  // caption takes 18 more rows, leaving 178 x 280.
  EXPECT_EQ(host_->ClientSize(kDiagnosticsWindow), (Size{178, 300 - 2 - 18}));
  const auto sizes = Only(Drain(), MessageType::Size);
  // Nothing was drained since SetUp, so this also checks that creating the windows left no Size
  // message waiting; the move alone produces one.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].window, kDiagnosticsWindow);
  EXPECT_EQ(sizes[0].point, (Point{178, 280}));
}

TEST_F(QtHostTest, InputReachesTheWindowAsMessages) {
  host_->ShowWindow(kMainWindow);
  host_->ShowWindow(kSidescanWindow);
  QWidget* client = host_->ClientWidgetOf(kMainWindow);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_->TopLevelOf(kMainWindow)));
  // Showing the windows queues messages of its own, which must not mix with the input below.
  Drain();
  QTest::mouseMove(client, QPoint(100, 200));
  QTest::mousePress(client, Qt::LeftButton, {}, QPoint(402, 658));
  QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(402, 658));
  QTest::mouseClick(client, Qt::RightButton, {}, QPoint(7, 8));
  // The four keys cover different cases: F6 and Up give only key-down and key-up, while R and
  // Return also give a Char between them. R shows the difference in codes, with 82 as the key and
  // 114, a lower-case r, as the character.
  QTest::keyClick(client, Qt::Key_F6);
  QTest::keyClick(client, Qt::Key_R);
  QTest::keyClick(client, Qt::Key_Return);
  QTest::keyClick(client, Qt::Key_Up);
  std::vector<std::string> seen;
  for (const Message& m : Drain()) {
    // The side-scan window is visible as well, and its messages do not belong in this sequence.
    if (m.window != kMainWindow) continue;
    switch (m.type) {
      case MessageType::MouseMove:
        seen.push_back("move " + std::to_string(m.point.x) + "," + std::to_string(m.point.y));
        break;
      case MessageType::LeftDown:
        seen.push_back("ldown " + std::to_string(m.point.x) + "," + std::to_string(m.point.y));
        break;
      case MessageType::LeftUp:
        seen.push_back("lup");
        break;
      case MessageType::RightDown:
        seen.push_back("rdown");
        break;
      case MessageType::RightUp:
        seen.push_back("rup " + std::to_string(m.point.x) + "," + std::to_string(m.point.y));
        break;
      case MessageType::KeyDown:
        seen.push_back("kdown " + std::to_string(m.param));
        break;
      case MessageType::KeyUp:
        seen.push_back("kup " + std::to_string(m.param));
        break;
      case MessageType::Char:
        seen.push_back("char " + std::to_string(m.param));
        break;
      default:
        break;
    }
  }
  const std::vector<std::string> expected = {
      "move 100,200", "ldown 402,658", "lup",      "rdown",   "rup 7,8", "kdown 117", "kup 117", "kdown 82",
      "char 114",     "kup 82",        "kdown 13", "char 13", "kup 13",  "kdown 38",  "kup 38"};
  // Qt may add moves of its own between presses; compare the rest in order.
  std::vector<std::string> without_extra_moves;
  // rfind with start 0 can match only at the beginning of the string, so this is a prefix test.
  // Just the one deliberate move is kept.
  for (const std::string& s : seen)
    if (s.rfind("move", 0) != 0 || s == "move 100,200") without_extra_moves.push_back(s);
  EXPECT_EQ(without_extra_moves, expected);
  // Closing an owned window only asks the core; the window stays until the core acts.
  host_->TopLevelOf(kSidescanWindow)->close();
  const auto closes = Only(Drain(), MessageType::Close);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].window, kSidescanWindow);
  EXPECT_TRUE(host_->TopLevelOf(kSidescanWindow)->isVisible());
}

TEST_F(QtHostTest, TimersPaintsAndSocketsComeThroughThePump) {
  host_->Invalidate(kMainWindow, Rect{0, 0, 10, 10});
  host_->Invalidate(kMainWindow, Rect{20, 20, 30, 30});
  std::vector<Message> all = Drain();
  auto paints = Only(all, MessageType::Paint);
  // The two rectangles do not touch, yet a single Paint is expected, carrying the smallest
  // rectangle that holds both.
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].rect, (Rect{0, 0, 30, 30}));

  host_->SetTimer(kMainWindow, 5, 1);
  Message m = host_->WaitMessage();
  EXPECT_EQ(m.type, MessageType::Timer);
  EXPECT_EQ(m.param, 5);
  // A timer left running could deliver another tick, and the next wait expects the Socket message
  // first.
  host_->KillTimer(kMainWindow, 5);

  int fds[2];
  // A local socket pair makes the watched descriptor readable on demand, without any network.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
  host_->WatchSocket(kMainWindow, fds[0]);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  m = host_->WaitMessage();
  EXPECT_EQ(m.type, MessageType::Socket);
  EXPECT_EQ(m.socket, fds[0]);
  char byte;
  ASSERT_EQ(read(fds[0], &byte, 1), 1);
  // The watch ends before the descriptor is closed, because the system may hand out the same
  // number again for something else.
  host_->UnwatchSocket(fds[0]);
  close(fds[0]);
  close(fds[1]);

  // A wait for one window leaves another window's messages queued.
  host_->PostMessage(Message{MessageType::Char, kSidescanWindow, 'a', {}, {}, -1});
  host_->SetTimer(kMainWindow, 6, 1);
  // The Char was queued before the timer was even set, so taking simply the oldest message would
  // return the wrong one here.
  m = host_->WaitWindowMessage(kMainWindow);
  EXPECT_EQ(m.type, MessageType::Timer);
  EXPECT_EQ(m.param, 6);
  host_->KillTimer(kMainWindow, 6);
  m = host_->WaitMessage();
  EXPECT_EQ(m.window, kSidescanWindow);
  EXPECT_EQ(m.param, 'a');

  std::thread poster([&] { host_->PostQuit(4); });
  // The queue may be empty when the wait begins, so a post from another thread has to wake it. The
  // exit code travels in param.
  m = host_->WaitMessage();
  poster.join();
  EXPECT_EQ(m.type, MessageType::Quit);
  EXPECT_EQ(m.param, 4);
}

// Runs `act` on the next visible top-level widget of type T once it is up.
template <typename T>
void WhenShown(std::function<void(T*)> act) {
  // Polling is used because the modal call blocks its caller: this must be armed before that call,
  // and the timer then fires inside the modal's own event loop. Anything `act` refers to has to
  // live until it has run.
  auto* timer = new QTimer();
  // timer and act are captured by value, since WhenShown has returned long before the first tick.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // QMessageBox and QFileDialog derive from QDialog, so waiting for QDialog matches them as
      // well; ask for the narrower type when it matters.
      if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
        // Stopped before `act` runs, because `act` may open a nested event loop in which a live
        // timer would fire again. deleteLater is used since the timer is still emitting its own
        // signal.
        timer->stop();
        timer->deleteLater();
        act(t);
        return;
      }
    }
  });
  timer->start(5);
}

TEST_F(QtHostTest, DialogModelIsRenderedAndDriven) {
  std::vector<DialogControl> controls(6);
  controls[0] = {100, ControlKind::Edit, {10, 10, 80, 30}, "1500.0"};
  controls[0].max_chars = 6;
  controls[1] = {1000, ControlKind::Arrows, {82, 10, 98, 30}};
  controls[2] = {500, ControlKind::RadioButton, {10, 40, 120, 60}, "High Mix"};
  controls[3] = {501, ControlKind::RadioButton, {10, 60, 120, 80}, "Low Mix"};
  controls[4] = {1, ControlKind::PushButton, {10, 100, 80, 125}, "Ok"};
  controls[4].default_button = true;
  controls[5] = {2, ControlKind::PushButton, {90, 100, 160, 125}, "Cancel"};
  // Controls 2 and 3 are the two radio buttons; the shared group number is what makes them exclude
  // each other.
  for (int i = 2; i <= 3; ++i) controls[i].group = 1;
  DialogModel model("Sound Velocity", {200, 140}, controls);
  model.CheckRadio(500);
  NumericField field;
  field.edit_id = 100;
  field.arrows_id = 1000;
  field.max_chars = 6;
  field.step = 0.1;
  field.low = 1400;
  field.high = 1600;
  field.format = [](double v) { return FormatFixed(v, 6, 1, true); };
  model.AddNumericField(field);

  std::string caption;
  WhenShown<QDialog>([&](QDialog* dialog) {
    caption = dialog->windowTitle().toStdString();
    // The renderer names each widget after its control id, and the two halves of an arrows control
    // "up" and "down" style names, so the test can find them.
    auto* edit = dialog->findChild<QLineEdit*>("100");
    // The field already holds six characters, its maximum, so typing without a selection would
    // have no room.
    edit->selectAll();
    QTest::keyClicks(edit, "1599.9");
    // The first click takes 1599.9 by the step of 0.1 to 1600.0; the second would pass the upper
    // limit and must leave it at 1600.0.
    dialog->findChild<QWidget*>("1000")->findChild<QToolButton*>("up")->click();
    dialog->findChild<QWidget*>("1000")->findChild<QToolButton*>("up")->click();
    dialog->findChild<QRadioButton*>("501")->click();
    EXPECT_FALSE(dialog->findChild<QRadioButton*>("500")->isChecked()) << "the model unchecked the group";
    EXPECT_EQ(edit->text(), "1600.0") << "the model's text is shown";
    dialog->findChild<QPushButton*>("1")->click();
  });
  // RunDialog returns only after the function above has clicked Ok, so the caption and the model
  // are settled by the next lines.
  EXPECT_EQ(host_->RunDialog(kMainWindow, model), kDialogOk);
  EXPECT_EQ(caption, "Sound Velocity");
  EXPECT_EQ(model.FieldValue(100), 1600.0);
  EXPECT_EQ(model.CheckedRadio(1), 501);

  // The close box asks the model, which cancels.
  DialogModel closing("Closing", {100, 50}, {});
  WhenShown<QDialog>([](QDialog* dialog) { dialog->close(); });
  EXPECT_EQ(host_->RunDialog(kMainWindow, closing), kDialogCancel);
}

// The keyboard in a real setup dialog: the first field has the focus with its text selected, so
// typing replaces it; Tab walks to the next control past the arrows; Return is OK and Escape is
// Cancel, each through the dialog's own logic.
TEST_F(QtHostTest, SetupDialogKeyboard) {
  auto program = MakeProgram();
  Settings& s = program->settings;
  struct Case {
    std::string typed;
    Qt::Key key;
    bool ok;
    float stored;
  };
  const Case cases[] = {
      {"1550", Qt::Key_Return, true, 1550.0f},
      {"1550", Qt::Key_Escape, false, 1500.0f},
      {"1700", Qt::Key_Return, false, 1500.0f},  // refused: the warning box is answered below
  };
  for (const Case& c : cases) {
    // Reset on every pass, because the first case stores 1550 and the others expect to find 1500
    // untouched.
    s.sound_velocity = 1500.0f;
    std::string focused, selected, after_tab, warning;
    WhenShown<QDialog>([&](QDialog* dialog) {
      QWidget* focus = QApplication::focusWidget();
      focused = focus ? focus->objectName().toStdString() : "";
      if (auto* edit = qobject_cast<QLineEdit*>(focus)) selected = edit->selectedText().toStdString();
      QTest::keyClicks(focus, QString::fromStdString(c.typed));
      if (c.key == Qt::Key_Return && !c.ok) {
        // The watcher for the box must be armed before Return is pressed below: that key press
        // does not come back until the warning has been answered.
        WhenShown<QMessageBox>([&](QMessageBox* box) {
          warning = box->text().toStdString();
          box->button(QMessageBox::Ok)->click();
          // After a refusal the setup dialog stays open and something must end it. The zero delay
          // lets the click finish and the box close first, so that Escape reaches the dialog.
          QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
        });
      }
      QTest::keyClick(QApplication::focusWidget(), c.key);
    });
    EXPECT_EQ(RunSoundVelocityDialog(*program, *host_), c.ok) << c.typed;
    EXPECT_EQ(focused, "100");
    EXPECT_EQ(selected, "1500.0");
    // 1700 lies outside 1400 to 1600, so the stored value stays 1500, just as after Escape.
    EXPECT_EQ(s.sound_velocity, c.stored) << c.typed;
    if (!c.ok && c.key == Qt::Key_Return) {
      EXPECT_EQ(warning, "Speed of Sound is out of range!\nUse 1400.0 to 1600.0 m/s.");
    }
  }

  // Tab from the first address field goes to the second one.
  WhenShown<QDialog>([&](QDialog* dialog) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus ? focus->objectName() : QString(), "110");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(RunIpAddressDialog(*program, {}, *host_));
}

TEST_F(QtHostTest, MessageBoxAskedForOnAnotherThreadIsShownByTheGuiThread) {
  host_->ShowWindow(kMainWindow);
  std::string text, title;
  bool warning = false;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    text = box->text().toStdString();
    title = box->windowTitle().toStdString();
    warning = box->icon() == QMessageBox::Warning;
    box->button(QMessageBox::Ok)->click();
  });
  // Written by the worker and read by the GUI thread, hence atomic.
  std::atomic<bool> answered = false;
  std::thread link([&] {
    host_->ShowMessage(kMainWindow, "socket() failed!", "OpenTCPConnection()", MessageIcon::Warning);
    answered = true;
  });
  // processEvents returns as soon as nothing is pending, so a count of calls can run out before the
  // other thread has even asked; wait on the clock instead, serving events meanwhile.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 60000));
  // Joining any earlier would stop the GUI thread from serving the very box the worker is waiting
  // for.
  link.join();
  EXPECT_EQ(text, "socket() failed!");
  EXPECT_EQ(title, "OpenTCPConnection()");
  EXPECT_TRUE(warning);
}

// While any modal is open its loop keeps calling the core's modal work. A terminate signal's
// CancelModals ends the open one as Cancel does, and every later one answers Cancel at once.
TEST_F(QtHostTest, ModalsKeepTheModalWorkGoingUntilCancelled) {
  host_->ShowWindow(kMainWindow);
  int calls = 0;
  host_->SetModalWork([&calls] {
    ++calls;
    return 5;
  });
  DialogModel dialog("Sound Velocity", {200, 100}, {});
  FileDialogRequest request;
  request.title = "Open a Sonar File For Playback";
  // Each returns true when answered as Cancel.
  const std::vector<std::function<bool()>> modals = {
      [&] { return host_->RunDialog(kMainWindow, dialog) == kDialogCancel; },
      [&] {
        // ShowMessage has no answer to check, so returning at all counts as success.
        host_->ShowMessage(kMainWindow, "Recording stopped", "Recording", MessageIcon::Warning);
        return true;
      },
      [&] { return host_->OpenFileDialog(kMainWindow, request).empty(); },
      [&] { return !host_->SaveFileDialog(kMainWindow, request).has_value(); },
  };
  for (size_t i = 0; i < modals.size(); ++i) {
    // Ended once the work has run a few times while it is up: by the person for the first ones,
    // by the signal for the last.
    const int start = calls;
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
      auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The timer ticks inside the modal's loop and holds back until the work has run three times
      // since this modal began, which shows it keeps going and was not called just once.
      if (!open || calls < start + 3) return;
      end.stop();
      if (i + 1 < modals.size())
        open->reject();
      else
        host_->CancelModals();
    });
    end.start(5);
    EXPECT_TRUE(modals[i]()) << "modal " << i;
    EXPECT_GE(calls, start + 3) << "modal " << i;
  }
  const int after_cancel = calls;
  // No timer is there to end a dialog in this round, so a modal that did open would hang the test.
  for (size_t i = 0; i < modals.size(); ++i) EXPECT_TRUE(modals[i]()) << "modal " << i;
  EXPECT_EQ(calls, after_cancel) << "none was shown";
  // The work refers to the local `calls`, while the host lives on until TearDown.
  host_->SetModalWork({});
}

// Save Screen through the Qt front end: under the caption, the menu bar of the live window
// with its texts at their places, then the client area.
TEST_F(QtHostTest, ASavedScreenHoldsTheLiveMenuBar) {
  test::WorkDirOptions addresses;
  addresses.sonar_address = "127.0.4.2";
  addresses.output_address = "127.0.4.3";
  test::WorkDir dir(addresses);
  auto program = MakeProgram();
  program->settings_file = SettingsFileLocationFor(dir.Path().string());
  // Defaults go in before the settings file is read, so that whatever the file gives replaces
  // them.
  LoadDefaults(*program);
  LoadSettings(*program);
  SelectColorTable(*program, *host_);
  host_->SetMenu(kMainWindow, program->menu);
  host_->ShowWindow(kMainWindow);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_->TopLevelOf(kMainWindow)));
  QMenuBar* bar = host_->MenuBarOf(kMainWindow);
  // Taken once, before either save, as the reference both pictures are compared with.
  const QImage live = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const SystemMetrics metrics = host_->Metrics();
  const int top = metrics.border + metrics.caption_height;  // the menu bar's first row in the picture
  const Palette& palette = program->display.drawing_palette.colors;

  for (const char* name : {"shot.bmp", "shot.png"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name).string();
    // The name typed into the save dialog and Enter pressed, once the dialog is up.
    WhenShown<QFileDialog>([path](QFileDialog* dialog) {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      edit->setText(QString::fromStdString(path));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_EQ(SaveScreen(*program, *host_), 1);
    // Each saved pixel as the palette entry it names.
    std::function<Rgb(int, int)> saved;
    const std::string bmp = test::ReadBytes(path);
    const test::Picture png = test::ReadPng(path);
    if (std::string(name).ends_with(".bmp")) {
      // 1078 bytes come before the pixels: 54 of headers and 256 palette entries of 4 bytes. With
      // 1024 x 768 one-byte pixels, 786432, that makes 787510.
      ASSERT_EQ(bmp.size(), 787510u);
      // BMP rows are stored from the bottom up, so picture row 0 is the last in the file and its
      // first pixel lies at 1078 + 767 * 1024 = 786486. The cast to uint8_t keeps indices above
      // 127 from turning negative.
      saved = [&](int x, int y) { return palette[uint8_t(bmp[1078 + size_t(767 - y) * 1024 + size_t(x)])]; };
    } else {
      ASSERT_EQ(png.width, 1024);
      saved = [&](int x, int y) { return png.At(x, y); };
    }
    int items = 0;
    for (QAction* a : bar->actions()) {
      if (!a->isVisible()) continue;
      ++items;
      const QRect item = bar->actionGeometry(a);
      std::set<uint32_t> colours;
      // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=.
      for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = item.left(); x <= item.right(); ++x) {
          // Qt paints the bar in any colour, but the saved picture is limited to the palette, so
          // each live pixel is first reduced to its nearest entry.
          const Rgb want = palette[NearestPaletteIndex(palette, UnpackRgb(live.pixel(x, y) & 0xFFFFFFu))];
          ASSERT_EQ(saved(metrics.border + x, top + y), want)
              << a->text().toStdString() << " at (" << x << ", " << y << ") of the menu bar";
          colours.insert(PackRgb(want));
        }
      // Two blank bars would match each other perfectly; a second colour proves there is text on
      // the background.
      EXPECT_GE(colours.size(), 2u) << a->text().toStdString() << " shows its text";
    }
    EXPECT_EQ(items, 10);
    // The client area follows the menu bar: the colour scale's top at client (1006, 605).
    EXPECT_EQ(saved(metrics.border + 1006, top + bar->height() + 605), palette[118]);
  }
  // `program` is destroyed at the end of this body, before TearDown resets the host, so the host
  // must be following the fixture's menu again by then.
  host_->SetMenu(kMainWindow, menu);  // the program's menu goes with it
}

}  // namespace
}  // namespace orvolt
