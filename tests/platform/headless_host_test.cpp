// The headless host as tests and batch runs use it: queued messages, coalesced paints and
// timers, scripted dialogs and file dialogs, socket notifications, surfaces and their screen copy.
#include "platform/headless_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace orvolt {
namespace {

// Fills in what these tests vary and leaves the other fields at their defaults. Without a parent
// the window stands alone.
WindowDefinition Definition(WindowKind kind, Rect frame, WindowId parent = kNoWindow) {
  WindowDefinition definition;
  definition.class_name = "Test";
  definition.title = "Test";
  definition.kind = kind;
  definition.parent = parent;
  definition.frame = frame;
  return definition;
}

TEST(HeadlessHost, ClientAreasFollowTheFrameOfEachKind) {
  HeadlessHost host;
  host.CreateWindow(kMainWindow, Definition(WindowKind::Main, {100, 50, 1124, 818}));
  host.CreateWindow(1, Definition(WindowKind::Child, {2, 55, 172, 225}, kMainWindow));
  host.CreateWindow(2, Definition(WindowKind::OwnedOverlapped, {8, 400, 308, 600}, kMainWindow));
  // The expected sizes are built from the host's own metrics, so the test checks which parts each
  // kind of window subtracts, not their pixel values.
  const auto m = HeadlessHost::kMetrics;
  // The frame is 1024 x 768. Only the main window loses a menu row; the child has the dialog frame
  // on its sides, and the owned window the plain border.
  EXPECT_EQ(host.ClientSize(kMainWindow),
            (Size{1024 - 2 * m.border, 768 - 2 * m.border - m.caption_height - m.menu_height}));
  EXPECT_EQ(host.ClientSize(1),
            (Size{170 - 2 * m.dialog_frame, 170 - 2 * m.dialog_frame - m.caption_height}));
  EXPECT_EQ(host.ClientSize(2), (Size{300 - 2 * m.border, 200 - 2 * m.border - m.caption_height}));
  // A child's frame is in its parent's client coordinates.
  const Point main_client = host.ClientOrigin(kMainWindow);
  EXPECT_EQ(main_client, (Point{100 + m.border, 50 + m.border + m.caption_height + m.menu_height}));
  // The same 170 x 170 frame, moved by the main window's client origin.
  EXPECT_EQ(host.WindowScreenRect(1),
            (Rect{main_client.x + 2, main_client.y + 55, main_client.x + 172, main_client.y + 225}));
  // The surface covers the client area only, without frame or caption.
  EXPECT_EQ(host.WindowSurface(1).width(), 170 - 2 * m.dialog_frame);
  EXPECT_FALSE(host.IsWindowVisible(1));
  host.ShowWindow(1);
  EXPECT_TRUE(host.IsWindowVisible(1));
}

TEST(HeadlessHost, SurfaceFollowsAMoveAndPresentCopiesToTheScreen) {
  HeadlessHost host;
  WindowDefinition definition = Definition(WindowKind::OwnedPopup, {0, 0, 40, 60});
  definition.background = Rgb{1, 2, 3};
  host.CreateWindow(3, definition);
  Surface& surface = host.WindowSurface(3);
  // A new surface is filled with the background colour of the definition.
  EXPECT_EQ(surface.At(0, 0), (Rgb{1, 2, 3}));
  surface.Set(1, 1, Rgb{9, 9, 9});
  surface.Set(5, 5, Rgb{8, 8, 8});
  // Covers pixel (1, 1) but not (5, 5), so only the first of the two changes may reach the screen.
  host.Present(3, Rect{0, 0, 2, 2});
  const Surface screen = host.Screen(3);
  EXPECT_EQ(screen.At(1, 1), (Rgb{9, 9, 9}));
  EXPECT_EQ(screen.At(5, 5), (Rgb{1, 2, 3})) << "outside the presented part";
  host.MoveWindow(3, Rect{0, 0, 80, 60});
  // The surface is fetched again after the move, so the check does not rely on the reference taken
  // before it.
  EXPECT_EQ(host.WindowSurface(3).width(), 80 - 2 * HeadlessHost::kMetrics.dialog_frame);
  EXPECT_EQ(host.WindowSurface(3).At(1, 1), (Rgb{9, 9, 9})) << "kept across the resize";
}

TEST(HeadlessHost, PaintsOfAWindowMergeIntoOneMessage) {
  HeadlessHost host;
  host.CreateWindow(kMainWindow, Definition(WindowKind::Main, {0, 0, 1024, 768}));
  host.Invalidate(kMainWindow, Rect{10, 10, 20, 20});
  // Posted between the two invalidations to show that the merged paint keeps the place of the
  // first and is not moved behind the command.
  host.PostMessage(Message{.type = MessageType::Command, .window = kMainWindow, .param = 206});
  host.Invalidate(kMainWindow, Rect{30, 5, 40, 12});
  auto paint = host.TakeMessage();
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->type, MessageType::Paint);
  // The smallest rectangle around both: left 10 and bottom 20 come from the first, top 5 and right
  // 40 from the second.
  EXPECT_EQ(paint->rect, (Rect{10, 5, 40, 20}));
  auto command = host.TakeMessage();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->type, MessageType::Command);
  EXPECT_EQ(command->param, 206);
  // Nothing is left, so the second invalidation queued no paint of its own.
  EXPECT_FALSE(host.TakeMessage());
  // An empty rectangle is the whole client area.
  host.Invalidate(kMainWindow, Rect{});
  EXPECT_EQ(host.TakeMessage()->rect,
            (Rect{0, 0, host.ClientSize(kMainWindow).width, host.ClientSize(kMainWindow).height}));
}

TEST(HeadlessHost, TimersFireOnTheTestsClockAndNeverPileUp) {
  HeadlessHost host;
  host.CreateWindow(kMainWindow, Definition(WindowKind::Main, {0, 0, 1024, 768}));
  host.SetTimer(kMainWindow, 7, 500);
  // One millisecond short of the interval; the next call completes it.
  host.AdvanceTime(499);
  EXPECT_FALSE(host.TakeMessage());
  host.AdvanceTime(1);
  host.AdvanceTime(500);  // due again while the first message still waits
  auto timer = host.TakeMessage();
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->type, MessageType::Timer);
  EXPECT_EQ(timer->param, 7);
  // Two intervals have passed, but while a timer message waits the next one is dropped.
  EXPECT_FALSE(host.TakeMessage());
  // The same window and id replace the running timer instead of adding a second.
  host.SetTimer(kMainWindow, 7, 75);  // restart with a new interval
  host.AdvanceTime(75);
  // The message that came due just before must go too, or a handler would see a timer it has
  // already stopped.
  host.KillTimer(kMainWindow, 7);  // takes the waiting message with it
  EXPECT_FALSE(host.TakeMessage());
  host.AdvanceTime(1000);
  EXPECT_FALSE(host.TakeMessage());
}

TEST(HeadlessHost, QuitAndAnEmptyQueue) {
  HeadlessHost host;
  host.PostQuit(3);
  const Message quit = host.WaitMessage();
  EXPECT_EQ(quit.type, MessageType::Quit);
  EXPECT_EQ(quit.param, 3);
  // Nothing can arrive: WaitMessage says so instead of blocking.
  const Message none = host.WaitMessage();
  EXPECT_EQ(none.type, MessageType::Quit);
  // The parameter tells the cases apart: a posted quit carries its own code, here 3, while -1
  // means that nothing was left to wait for.
  EXPECT_EQ(none.param, -1);
}

TEST(HeadlessHost, WaitForOneWindowLeavesTheOthersInOrder) {
  HeadlessHost host;
  host.CreateWindow(kMainWindow, Definition(WindowKind::Main, {0, 0, 1024, 768}));
  host.CreateWindow(1, Definition(WindowKind::OwnedPopup, {0, 0, 100, 100}, kMainWindow));
  // The queue now holds a paint and 'a' for window 1 ahead of 'b' for the main window. The timer
  // cannot fire until the clock moves.
  host.Invalidate(1, Rect{0, 0, 5, 5});
  host.PostMessage(Message{.type = MessageType::Char, .window = 1, .param = 'a'});
  host.PostMessage(Message{.type = MessageType::Char, .window = kMainWindow, .param = 'b'});
  host.SetTimer(kMainWindow, 9, 75);
  // The clock moves only while the core waits, as the test's stand-in for the person.
  int waits = 0;
  host.WhileWaiting([&] {
    ++waits;
    host.AdvanceTime(75);
  });
  // 'b' is already queued, so it is returned without waiting, past the two older messages of
  // window 1.
  const Message first = host.WaitWindowMessage(kMainWindow);
  EXPECT_EQ(first.type, MessageType::Char);
  EXPECT_EQ(first.param, 'b');
  // Nothing for the main window is queued now. The host runs the callback, which moves the clock
  // by 75 ms and makes the timer due.
  const Message tick = host.WaitWindowMessage(kMainWindow);
  EXPECT_EQ(tick.type, MessageType::Timer);
  EXPECT_EQ(tick.param, 9);
  // One run in total confirms that the first call did not wait.
  EXPECT_EQ(waits, 1);
  ASSERT_EQ(host.timer_requests.size(), 1u);
  EXPECT_EQ(host.timer_requests[0].interval_ms, 75);
  host.KillTimer(kMainWindow, 9);
  // An empty function removes the callback, which refers to local variables of this test.
  host.WhileWaiting({});
  // The other window's messages kept their places and their merged paint.
  const auto paint = host.TakeMessage();
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->type, MessageType::Paint);
  EXPECT_EQ(paint->rect, (Rect{0, 0, 5, 5}));
  EXPECT_EQ(host.TakeMessage()->param, 'a');
  // A Quit ends any wait.
  host.PostQuit(2);
  // Quit is delivered although the wait asked for one window only; otherwise a nested loop could
  // not be ended.
  EXPECT_EQ(host.WaitWindowMessage(kMainWindow).type, MessageType::Quit);
}

TEST(HeadlessHost, ReadableSocketBecomesOneMessageUntilTaken) {
  int fds[2];
  // Datagram sockets keep the two writes as separate packets, so a single message for both shows
  // that readiness is reported, not each packet.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
  HeadlessHost host;
  host.CreateWindow(kMainWindow, Definition(WindowKind::Main, {0, 0, 1024, 768}));
  host.WatchSocket(kMainWindow, fds[0]);
  // Watching alone produces nothing while there is no data.
  EXPECT_FALSE(host.TakeMessage());
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  const Message m = host.WaitMessage();
  EXPECT_EQ(m.type, MessageType::Socket);
  EXPECT_EQ(m.param, 1);
  EXPECT_EQ(m.socket, fds[0]);
  host.UnwatchSocket(fds[0]);
  // Neither packet was ever read, so the socket is still readable; only the end of the watch keeps
  // the host silent.
  EXPECT_FALSE(host.TakeMessage());
  close(fds[0]);
  close(fds[1]);
}

TEST(HeadlessHost, FileDialogsAnswerFromTheScriptAndRecordTheRequest) {
  HeadlessHost host;
  FileDialogRequest open;
  open.title = "Open a Sonar File For Playback";
  open.pattern = "*.Q91";
  open.must_exist = true;
  // Runs before any answer is queued. The call is still recorded and counts among the five
  // requests below.
  EXPECT_TRUE(host.OpenFileDialog(kMainWindow, open).empty()) << "unscripted dialogs cancel";
  // Each dialog uses up one queued answer whole: with single selection the second name is dropped,
  // not kept for the next dialog.
  host.QueueFileAnswer({"a.Q91", "b.Q91"});
  EXPECT_EQ(host.OpenFileDialog(kMainWindow, open), (std::vector<std::string>{"a.Q91"}))
      << "single selection";
  open.multiple = true;
  host.QueueFileAnswer({"a.Q91", "b.Q91"});
  EXPECT_EQ(host.OpenFileDialog(kMainWindow, open).size(), 2u);
  // An empty answer is a scripted cancel, which the save dialog reports as no value.
  host.QueueFileAnswer({});
  EXPECT_FALSE(host.SaveFileDialog(kMainWindow, open));
  host.QueueFileAnswer({"out.Q91"});
  EXPECT_EQ(host.SaveFileDialog(kMainWindow, open), "out.Q91");
  // Three open and two save requests, the cancelled ones included.
  ASSERT_EQ(host.file_requests.size(), 5u);
  EXPECT_EQ(host.file_requests[0].title, "Open a Sonar File For Playback");
  EXPECT_TRUE(host.file_requests[0].must_exist);
}

// The least a dialog needs: a caption, a result, and a record of the events it heard.
class FakeDialog final : public DialogSource {
 public:
  std::string Caption() const override { return "Fake"; }
  Size ClientSize() const override { return {100, 50}; }
  std::optional<Point> Position() const override { return std::nullopt; }
  std::vector<DialogControl> Controls() const override { return {}; }
  // Constant, because this dialog never changes what it shows.
  int Revision() const override { return 0; }
  // Records the event first, then sets the result that ends the dialog: Close gives cancel, and a
  // click gives the id of the control, so a click on kDialogOk returns kDialogOk. Other events
  // leave the result empty.
  void Notify(const DialogEvent& event) override {
    events.push_back(event.kind);
    if (event.kind == DialogEventKind::Close) result = kDialogCancel;
    if (event.kind == DialogEventKind::Clicked) result = event.id;
  }
  std::optional<int> Result() const override { return result; }
  std::vector<DialogEventKind> events;
  // Stays empty while the dialog is still open.
  std::optional<int> result;
};

TEST(HeadlessHost, DialogsRunTheirScriptOrAreClosed) {
  HeadlessHost host;
  FakeDialog unscripted;
  // With no script queued the host sends Close, so a forgotten answer ends in a cancel and not in
  // a hang.
  EXPECT_EQ(host.RunDialog(kMainWindow, unscripted), kDialogCancel);
  EXPECT_EQ(unscripted.events, (std::vector<DialogEventKind>{DialogEventKind::Close}));
  // The script acts as the user and speaks to the dialog only through Notify.
  host.QueueDialogAnswer(
      [](DialogSource& d) { d.Notify(DialogEvent{.kind = DialogEventKind::Clicked, .id = kDialogOk}); });
  FakeDialog scripted;
  EXPECT_EQ(host.RunDialog(kMainWindow, scripted), kDialogOk);
  // No Close follows the click, since the dialog already had a result.
  EXPECT_EQ(scripted.events, (std::vector<DialogEventKind>{DialogEventKind::Clicked}));
  EXPECT_EQ(host.dialog_captions, (std::vector<std::string>{"Fake", "Fake"}));
}

TEST(HeadlessHost, RecordsMessageBoxesTitlesAndCursor) {
  HeadlessHost host;
  host.CreateWindow(kMainWindow, Definition(WindowKind::Main, {0, 0, 1024, 768}));
  host.ShowMessage(kMainWindow, "Entered Gain is out of range!\nUse 0 to 20 dB", "Gain",
                   MessageIcon::Warning);
  host.SetWindowTitle(kMainWindow, "Orvolt Multibeam Sonar");
  host.SetCursor(CursorShape::Wait);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].caption, "Gain");
  EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
  // Only the explicit change is recorded; the title given at creation does not appear in the list.
  ASSERT_EQ(host.titles.size(), 1u);
  EXPECT_EQ(host.titles[0].second, "Orvolt Multibeam Sonar");
  EXPECT_EQ(host.cursor, CursorShape::Wait);
  host.SetCursorPosition(kMainWindow, Point{5, 6});
  EXPECT_EQ(host.CursorPosition(kMainWindow), (Point{5, 6}));
}

TEST(HeadlessHost, RecordsEveryCallOffItsOwningThreadsThatOnlyTheGuiThreadMayMake) {
  HeadlessHost host;
  host.CreateWindow(kMainWindow, Definition(WindowKind::Main, {0, 0, 1032, 700}));
  // Runs one call on a new thread and joins it before returning, so the host is never used by two
  // threads at once here. A thread registers itself as an owner, which is why AddOwningThread runs
  // inside it and before the call.
  auto from_another_thread = [&](auto call, bool owning) {
    std::thread([&] {
      if (owning) host.AddOwningThread();
      call();
    }).join();
  };
  // What host.h allows any thread: the link's drawing, presenting and hand-overs.
  from_another_thread(
      [&] {
        // Return values are ignored; what matters is whether the host notes the call.
        host.WindowSurface(kMainWindow);
        host.ClientSize(kMainWindow);
        host.IsWindowVisible(kMainWindow);
        host.Invalidate(kMainWindow, Rect{});
        host.Present(kMainWindow, Rect{0, 0, 10, 10});
        host.ShowWindow(kMainWindow);
        host.SetWindowTitle(kMainWindow, "t");
        host.PostMessage(Message{});
      },
      false);
  EXPECT_TRUE(host.ForeignCalls().empty());

  from_another_thread(
      [&] {
        host.WindowScreenRect(kMainWindow);
        host.RaiseWindow(kMainWindow);
        host.MoveWindow(kMainWindow, Rect{0, 0, 500, 500});
      },
      false);
  // The names appear in the order of the calls, one entry for each.
  EXPECT_EQ(host.ForeignCalls(), (std::vector<std::string>{"WindowScreenRect", "RaiseWindow", "MoveWindow"}));

  // The test's own thread and a thread it names as the GUI thread own the host.
  host.WindowFrame(kMainWindow);
  from_another_thread([&] { host.ClientOrigin(kMainWindow); }, true);
  // Still the three from before: neither the test's own call nor the one from the registered
  // thread was added.
  EXPECT_EQ(host.ForeignCalls().size(), 3u);
}

}  // namespace
}  // namespace orvolt
