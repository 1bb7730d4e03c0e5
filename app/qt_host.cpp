/*
 * Puts the core's windows, menus, dialogs, timers and sockets on Qt widgets and hands what happens
 * to them back as messages. Widget handlers, timers and socket notifiers post into one queue, and
 * the core takes from it through WaitMessage, WaitWindowMessage, TakeMessage or TakeMessageOf; the
 * first three also run Qt's own events. Pictures go the other way: the core draws on a window's
 * back surface, Present copies a part to the front one, and paint events read the front. One mutex
 * guards the queue, the window table and the shared window fields. Find takes that mutex itself,
 * so a method looks its window up first and locks afterwards. Widgets belong to the GUI thread,
 * and work from other threads reaches them as queued calls on context_.
 */
#include "qt_host.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cstdlib>

#include "qt_dialog.h"

namespace orvolt {
namespace {

constexpr int kCaptionHeight = 18;  // the caption strip of a child window
constexpr int kChildBorder = 1;

QRect ToQRect(const Rect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}
// Right and bottom of a Rect lie one past the last pixel, while QRect::right() names the last
// pixel itself. Hence the sum: a QRect at 10,20 of 30 by 40 gives right 40 and bottom 60, where
// QRect::right() would say 39.
Rect FromQRect(const QRect& r) {
  return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
// A string_view need not end in a zero byte, so the length goes along with the pointer.
QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The text with its mnemonic marks taken out ("&&" stays a literal '&').
QString WithoutMnemonic(const QString& text) {
  QString out;
  // "&File" becomes "File", and "A&&B" becomes "A&B" because the skip lands on the second mark,
  // which is then copied. A single '&' at the very end has nothing to mark and stays.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

Qt::CursorShape QtCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Crosshair:
      return Qt::CrossCursor;
    case CursorShape::Wait:
      return Qt::WaitCursor;
    case CursorShape::Arrow:
      break;
  }
  return Qt::ArrowCursor;
}

// Qt key to the virtual-key number the core expects; 0 for keys it has no use for.
int VirtualKey(int qt_key) {
  // Qt numbers these keys without gaps, so the distance from the first one carries over: F5 lies 4
  // after F1 and gives kF1 + 4. Letters give their capital whether or not Shift is held.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return key::kF1 + (qt_key - Qt::Key_F1);
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
  switch (qt_key) {
    case Qt::Key_Left:
      return key::kLeft;
    case Qt::Key_Right:
      return key::kRight;
    case Qt::Key_Up:
      return key::kUp;
    case Qt::Key_Down:
      return key::kDown;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return key::kEnter;
    case Qt::Key_Escape:
      return key::kEscape;
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_Period:
      return 0xBE;
    default:
      return 0;
  }
}

}  // namespace

// Shows a window's front buffer and turns input into messages.
class ClientWidget final : public QWidget {
 public:
  // Mouse tracking makes moves arrive with no button held. The opaque attribute stops Qt from
  // clearing the background before a paint, so PaintClient has to fill the whole area it is given.
  ClientWidget(QtHost* host, WindowId id, QWidget* parent) : QWidget(parent), host_(host), id_(id) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override { host_->PaintClient(id_, *this, FromQRect(event->rect())); }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(MessageType::MouseMove, e); }
  void mousePressEvent(QMouseEvent* e) override {
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) Mouse(MessageType::LeftDown, e);
    if (e->button() == Qt::RightButton) Mouse(MessageType::RightDown, e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Mouse(MessageType::LeftUp, e);
    if (e->button() == Qt::RightButton) Mouse(MessageType::RightUp, e);
  }
  // One press can queue two messages, the key first and then its character: an unshifted A sends
  // KeyDown with 65 and Char with 97. An arrow key has no text and sends KeyDown alone, and a
  // character whose key VirtualKey does not know sends Char alone.
  void keyPressEvent(QKeyEvent* e) override {
    if (const int vk = VirtualKey(e->key()))
      host_->Enqueue(Message{MessageType::KeyDown, id_, vk, {}, {}, -1});
    const QByteArray text = e->text().toLatin1();
    if (text.size() == 1 && text[0] != 0) {
      // The cast keeps codes above 127 positive: an e with acute accent arrives as 233, where a
      // signed char would give -23.
      host_->Enqueue(Message{MessageType::Char, id_, static_cast<unsigned char>(text[0]), {}, {}, -1});
    }
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    // A held key repeats key-downs only, as the classic desktop does.
    if (e->isAutoRepeat()) return;
    if (const int vk = VirtualKey(e->key())) host_->Enqueue(Message{MessageType::KeyUp, id_, vk, {}, {}, -1});
  }
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

 private:
  void Mouse(MessageType type, QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    host_->Enqueue(Message{type, id_, 0, Point{p.x(), p.y()}, {}, -1});
  }
  QtHost* host_;
  WindowId id_;
};

// The outer widget of a window: a top-level window, or a child with its own caption strip.
class FrameWidget final : public QWidget {
 public:
  // A child is a plain widget inside its parent's client. The other kinds are top-level windows
  // even when they have a parent, which then acts as their owner. Only a child gets a caption
  // label and close button, so a null caption_ tells the other methods that the window system
  // draws the title.
  FrameWidget(QtHost* host, WindowId id, WindowKind kind, QWidget* parent)
      : QWidget(parent, kind == WindowKind::Child ? Qt::Widget : Qt::Window),
        host_(host),
        id_(id),
        kind_(kind) {
    if (kind == WindowKind::Child) {
      setAutoFillBackground(true);
      QPalette pal = palette();
      pal.setColor(QPalette::Window, QColor(0, 0, 128));
      pal.setColor(QPalette::WindowText, Qt::white);
      setPalette(pal);
      caption_ = new QLabel(this);
      caption_->setContentsMargins(3, 0, 0, 0);
      close_ = new QToolButton(this);
      close_->setText(QStringLiteral("x"));
      close_->setAutoRaise(true);
      QObject::connect(close_, &QToolButton::clicked, [this] {
        host_->Enqueue(Message{MessageType::Close, id_, 0, {}, {}, -1});
      });
    }
  }
  void SetTitle(const QString& title) {
    if (caption_)
      caption_->setText(title);
    else
      setWindowTitle(title);
  }
  QString Title() const { return caption_ ? caption_->text() : windowTitle(); }
  // In a frame 200 wide the label takes x 1 to 181 and the square close button 181 to 199, which
  // leaves one pixel of border on each side.
  void PlaceCaption() {
    if (!caption_) return;
    caption_->setGeometry(kChildBorder, kChildBorder, width() - 2 * kChildBorder - kCaptionHeight,
                          kCaptionHeight);
    close_->setGeometry(width() - kChildBorder - kCaptionHeight, kChildBorder, kCaptionHeight,
                        kCaptionHeight);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { host_->FrameChanged(id_, true); }
  void moveEvent(QMoveEvent*) override { host_->FrameChanged(id_, false); }
  void closeEvent(QCloseEvent* e) override {
    // The core decides: its close handling hides or destroys the window.
    e->ignore();
    host_->Enqueue(Message{MessageType::Close, id_, 0, {}, {}, -1});
  }
  // A child is moved by dragging its caption strip.
  void mousePressEvent(QMouseEvent* e) override {
    // Keeps the distance between the pointer on the screen and the frame in its parent. With the
    // press at 500,300 and the frame at 40,30 that is 460,270; a pointer at 510,305 then puts the
    // frame at 50,35. The distance holds as long as the parent itself stays where it is.
    if (kind_ == WindowKind::Child && e->button() == Qt::LeftButton)
      drag_ = e->globalPosition().toPoint() - pos();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (drag_) move(e->globalPosition().toPoint() - *drag_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { drag_.reset(); }

 private:
  QtHost* host_;
  WindowId id_;
  WindowKind kind_;
  QLabel* caption_ = nullptr;
  QToolButton* close_ = nullptr;
  std::optional<QPoint> drag_;
};

// What the host keeps for one window. The widgets are touched on the GUI thread only, while the
// fields marked as locked are shared with the threads that present or ask for sizes and titles.
struct QtHost::Window {
  WindowId id = kNoWindow;
  WindowDefinition definition;
  // Qt deletes a widget together with its parent, so these pointers can turn null while the Window
  // still exists. Methods test them before use for that reason.
  QPointer<FrameWidget> frame;
  QPointer<ClientWidget> client;
  QPointer<QMenuBar> menu_bar;
  // Not owned. Its change listener holds a pointer to this Window and must be removed before the
  // Window goes.
  MenuSource* menu = nullptr;
  std::map<int, QAction*> actions;  // command id to its action
  std::atomic<bool> menu_sync_queued{false};
  std::atomic<bool> update_queued{false};  // a repaint of presented is on its way to the GUI thread
  Rect presented;    // under the host's lock: what was presented since the last repaint was asked for
  // The state last asked for, set under the lock before the widget itself has followed.
  bool visible = false;
  Size client_size;  // under the host's lock
  Surface back;      // the core's
  Surface front;     // under the host's lock
  std::string title;  // under the host's lock
};

// The constructing thread becomes the GUI thread. context_ lives in it and receives the calls
// queued by other threads, so the host has to be made where Qt's events are run.
QtHost::QtHost() : gui_thread_(std::this_thread::get_id()), context_(std::make_unique<QObject>()) {
  // Hiding the last window must not end Qt's processing: the end is announced by the message from
  // PostQuit.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtHost::~QtHost() {
  for (auto& [key, timer] : timers_) delete timer;
  for (auto& [fd, entry] : sockets_) delete entry.second;
  // Frames with a parent are left to Qt, which deletes them with that parent; deleting them here
  // as well could free them twice. The listeners go first because a menu source may outlive the
  // host.
  for (auto& [id, w] : windows_) {
    if (w->menu) w->menu->SetChangeListener({});
    if (w->frame && !w->frame->parentWidget()) delete w->frame.data();
  }
}

// On the GUI thread the work is done on return. From another thread it is only queued, so it must
// own copies of what it uses and look its window up again by id, since the window may be destroyed
// in between.
void QtHost::RunOnGui(std::function<void()> work) {
  if (OnGuiThread())
    work();
  else
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

// The lock covers the lookup only. The pointer stays good while other windows come and go, because
// the table holds each Window by unique_ptr, but it ends with DestroyWindow of this id.
QtHost::Window* QtHost::Find(WindowId id) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

const QtHost::Window* QtHost::Find(WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

// A parent has to be created before its children, since an unknown parent id leaves the new frame
// without one. The window enters the table once its widgets exist, and its surfaces are made last
// because their size comes from Place.
void QtHost::CreateWindow(WindowId id, const WindowDefinition& definition) {
  auto w = std::make_unique<Window>();
  w->id = id;
  w->definition = definition;
  w->title = definition.title;
  QWidget* parent = nullptr;
  // A child lies inside the parent's client area and moves with it, while an owned window only
  // needs the parent's frame as its owner.
  if (definition.parent != kNoWindow) {
    if (Window* p = Find(definition.parent))
      parent = definition.kind == WindowKind::Child ? static_cast<QWidget*>(p->client) : p->frame;
  }
  w->frame = new FrameWidget(this, id, definition.kind, parent);
  w->client = new ClientWidget(this, id, w->frame);
  w->client->setCursor(QtCursor(definition.cursor));
  w->frame->SetTitle(ToQString(definition.title));
  if (definition.kind == WindowKind::Main) w->menu_bar = new QMenuBar(w->frame);
  const QRect geometry = ToQRect(definition.frame);
  // Setting the size alone leaves the position to the window system.
  if (definition.default_position)
    w->frame->resize(geometry.size());
  else
    w->frame->setGeometry(geometry);
  if (definition.kind == WindowKind::OwnedPopup) w->frame->setFixedSize(geometry.size());
  w->frame->hide();  // explicitly, or a child would appear with its parent
  Window* raw = w.get();
  {
    std::lock_guard lock(mutex_);
    windows_[id] = std::move(w);
  }
  // Runs before the lock below is taken, because Place locks the mutex itself to store the client
  // size.
  Place(*raw);
  std::lock_guard lock(mutex_);
  raw->back = Surface(raw->client_size.width, raw->client_size.height, definition.background);
  raw->front = raw->back;
  // Place has just queued a Size message for the first layout. It is dropped because the surfaces
  // already have that size.
  messages_.Drop(id, MessageType::Size);
}

// Divides the frame between menu bar or caption strip and client, and queues a Size message only
// when the client size really changed. A main frame of 800 by 600 with a bar 22 high gets a client
// of 800 by 578 at 0,22. Layout that depends on the bar's height must be redone after the menu
// changes, as SetMenu does.
void QtHost::Place(Window& w) {
  if (!w.frame || !w.client) return;
  const QSize s = w.frame->size();
  QRect client;
  switch (w.definition.kind) {
    case WindowKind::Main: {
      const int menu_height = w.menu_bar ? w.menu_bar->sizeHint().height() : 0;
      if (w.menu_bar) w.menu_bar->setGeometry(0, 0, s.width(), menu_height);
      client = QRect(0, menu_height, s.width(), s.height() - menu_height);
      break;
    }
    case WindowKind::Child:
      w.frame->PlaceCaption();
      // A child frame of 200 by 100 leaves a client of 198 by 80 at 1,19.
      client = QRect(kChildBorder, kChildBorder + kCaptionHeight, s.width() - 2 * kChildBorder,
                     s.height() - 2 * kChildBorder - kCaptionHeight);
      break;
    case WindowKind::OwnedPopup:
    case WindowKind::OwnedOverlapped:
      client = QRect(0, 0, s.width(), s.height());
      break;
  }
  w.client->setGeometry(client);
  // A frame smaller than its own trim would give a negative size: a child 10 high comes to 10 - 2
  // - 18 = -10, which is stored and reported as 0.
  const Size size{std::max(0, client.width()), std::max(0, client.height())};
  std::lock_guard lock(mutex_);
  if (size == w.client_size) return;
  w.client_size = size;
  messages_.Post(Message{MessageType::Size, w.id, 0, Point{size.width, size.height}, {}, -1});
}

// Called from the frame's resize and move events. A resize reports itself through Place, and a
// move carries the client's new screen origin.
void QtHost::FrameChanged(WindowId id, bool resized) {
  Window* w = Find(id);
  // Events can arrive while CreateWindow has not yet entered the window in the table, or after
  // DestroyWindow took it out.
  if (!w) return;
  if (resized) {
    Place(*w);
  } else {
    const Point origin = ClientOrigin(id);
    Enqueue(Message{MessageType::Move, id, 0, origin, {}, -1});
  }
}

void QtHost::DestroyWindow(WindowId id) {
  std::unique_ptr<Window> w;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    // Out of the table first, so that events raised while the widgets are being deleted find no
    // window. The deletion itself waits until the lock is released, because those handlers call
    // Find, which locks again.
    w = std::move(it->second);
    windows_.erase(it);
    messages_.DropPaint(id);
  }
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == id) {
      delete it->second;
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  if (w->menu) w->menu->SetChangeListener({});
  // Qt deletes the client, the menu bar and the frames of child and owned windows along with this
  // frame. The table entries of those windows stay, with null widget pointers, until they are
  // destroyed themselves.
  delete w->frame.data();
}

void QtHost::ShowWindow(WindowId id) {
  if (Window* w = Find(id)) {
    std::lock_guard lock(mutex_);
    // Set at once and not in the queued part, so IsWindowVisible already answers true when another
    // thread asks right after this call.
    w->visible = true;
  }
  RunOnGui([this, id] {
    Window* w = Find(id);
    if (!w || !w->frame) return;
    w->frame->show();
    // An owned window comes up above its owner, also where no window manager stacks it there
    // (the offscreen platform has no stacking, and says so on every raise).
    if (w->frame->isWindow() && QGuiApplication::platformName() != QLatin1String("offscreen"))
      w->frame->raise();
  });
}

void QtHost::HideWindow(WindowId id) {
  if (Window* w = Find(id)) {
    std::lock_guard lock(mutex_);
    w->visible = false;
  }
  RunOnGui([this, id] {
    if (Window* w = Find(id); w && w->frame) w->frame->hide();
  });
}

bool QtHost::IsWindowVisible(WindowId id) const {
  const Window* w = Find(id);
  std::lock_guard lock(mutex_);
  return w && w->visible;
}

// Works on the widgets directly and so belongs on the GUI thread.
void QtHost::MoveWindow(WindowId id, const Rect& frame) {
  Window* w = Find(id);
  if (!w || !w->frame) return;
  // A popup has a fixed size, and setGeometry would be held to the old one if the new one were not
  // set first.
  if (w->definition.kind == WindowKind::OwnedPopup) w->frame->setFixedSize(frame.Width(), frame.Height());
  w->frame->setGeometry(ToQRect(frame));
  // Qt holds back the resize event of a hidden widget until it is shown. Laying out here makes
  // ClientSize right as soon as the call returns.
  Place(*w);
}

// Relative to the parent's client for a child, in screen coordinates for the other kinds.
// WindowScreenRect gives screen coordinates for both.
Rect QtHost::WindowFrame(WindowId id) const {
  const Window* w = Find(id);
  return w && w->frame ? FromQRect(w->frame->geometry()) : Rect{};
}

Rect QtHost::WindowScreenRect(WindowId id) const {
  const Window* w = Find(id);
  if (!w || !w->frame) return Rect{};
  const QPoint origin = w->frame->mapToGlobal(QPoint(0, 0));
  return FromQRect(QRect(origin, w->frame->size()));
}

Point QtHost::ClientOrigin(WindowId id) const {
  const Window* w = Find(id);
  if (!w || !w->client) return Point{};
  const QPoint origin = w->client->mapToGlobal(QPoint(0, 0));
  return Point{origin.x(), origin.y()};
}

Size QtHost::ClientSize(WindowId id) const {
  const Window* w = Find(id);
  std::lock_guard lock(mutex_);
  return w ? w->client_size : Size{};
}

void QtHost::RaiseWindow(WindowId id) {
  if (Window* w = Find(id); w && w->frame) w->frame->raise();
}

void QtHost::SetFocus(WindowId id) {
  Window* w = Find(id);
  if (!w || !w->client) return;
  // Keyboard input goes to the active window, so the focus inside this one counts only once the
  // window is active.
  w->client->activateWindow();
  w->client->setFocus(Qt::OtherFocusReason);
}

void QtHost::SetWindowTitle(WindowId window, std::string_view title) {
  if (Window* w = Find(window)) {
    std::lock_guard lock(mutex_);
    // The host's own copy lets WindowTitle answer from another thread without touching a widget.
    w->title = std::string(title);
  }
  RunOnGui([this, window, text = ToQString(title)] {
    if (Window* w = Find(window); w && w->frame) w->frame->SetTitle(text);
  });
}

std::string QtHost::WindowTitle(WindowId window) const {
  const Window* w = Find(window);
  std::lock_guard lock(mutex_);
  return w ? w->title : std::string();
}

Surface& QtHost::WindowSurface(WindowId id) {
  Window* w = Find(id);
  if (!w) std::abort();  // the core only names windows it created
  std::lock_guard lock(mutex_);
  // The back surface takes a new client size only here, so a resize does not disturb a picture in
  // the making. The reference is used after the lock is gone, and the core must ask again to draw
  // at the new size.
  w->back.Resize(w->client_size.width, w->client_size.height, w->definition.background);
  return w->back;
}

// Queues a paint message that asks the core to draw; nothing on the screen changes until the core
// calls Present. An empty rectangle means the whole client.
void QtHost::Invalidate(WindowId id, const Rect& rect) {
  Window* w = Find(id);
  if (!w) return;
  {
    std::lock_guard lock(mutex_);
    const Rect whole{0, 0, w->client_size.width, w->client_size.height};
    // In a client of 640 by 480, the rectangle 600,400 to 700,500 is cut to 600,400 to 640,480.
    const Rect part = rect.Empty() ? whole : Intersect(rect, whole);
    messages_.PostPaint(id, part);
  }
  if (!OnGuiThread())
    QMetaObject::invokeMethod(
        context_.get(), [] {}, Qt::QueuedConnection);
}

// Copies the finished part under the lock, so a paint event cannot show half of it, and adds it to
// the part still to be repainted. It may be called from another thread.
void QtHost::Present(WindowId id, const Rect& rect) {
  Window* w = Find(id);
  if (!w) return;
  Rect r;
  {
    std::lock_guard lock(mutex_);
    // The front keeps its old size until the core presents at the new one, so the last picture
    // stays up during a resize.
    if (w->front.width() != w->back.width() || w->front.height() != w->back.height())
      w->front.Resize(w->back.width(), w->back.height(), w->definition.background);
    r = Intersect(rect, w->back.Bounds());
    for (int y = r.top; y < r.bottom; ++y)
      std::copy(w->back.Row(y) + r.left, w->back.Row(y) + r.right, w->front.Row(y) + r.left);
    w->presented = Union(w->presented, r);
  }
  if (r.Empty()) return;
  if (OnGuiThread()) {
    RepaintPresented(id);
    return;
  }
  // One repaint on its way at a time: the link presents faster than the screen repaints, and
  // every further present only widens the part that one will show.
  if (w->update_queued.exchange(true)) return;
  QMetaObject::invokeMethod(
      context_.get(), [this, id] { RepaintPresented(id); }, Qt::QueuedConnection);
}

void QtHost::RepaintPresented(WindowId id) {
  Window* w = Find(id);
  if (!w) return;
  // Cleared before the part is taken: a present after this either widens the part taken here or
  // asks for a repaint of its own.
  w->update_queued.store(false);
  Rect part;
  {
    std::lock_guard lock(mutex_);
    part = w->presented;
    w->presented = Rect{};
  }
  // This only schedules a paint event; the pixels are drawn later by PaintClient.
  if (!part.Empty() && w->client) w->client->update(ToQRect(part));
}

void QtHost::PaintClient(WindowId id, QWidget& widget, const Rect& area) {
  Window* w = Find(id);
  QPainter painter(&widget);
  // The black stays visible where the widget has grown beyond the front surface, and for an id
  // that is no longer in the table.
  painter.fillRect(ToQRect(area), Qt::black);
  if (!w) return;
  // Held until drawing is done: the image below uses the front's own memory without a copy, and
  // Present could change or resize it meanwhile.
  std::lock_guard lock(mutex_);
  const Surface& f = w->front;
  if (f.width() == 0 || f.height() == 0) return;
  // The stride of four bytes times the width needs the surface's rows to follow each other without
  // gaps.
  const QImage image(reinterpret_cast<const uchar*>(f.Row(0)), f.width(), f.height(), f.width() * 4,
                     QImage::Format_RGB32);
  const QRect part = ToQRect(area).intersected(image.rect());
  painter.drawImage(part.topLeft(), image, part);
}

// Builds the actions once from the menu's present nodes, then lets SyncMenu carry over texts and
// states. A node added later has no action until SetMenu is called again. The menu must stay alive
// as long as the window uses it, and only a main window has a bar to fill.
void QtHost::SetMenu(WindowId id, MenuSource& menu) {
  Window* w = Find(id);
  if (!w || !w->menu_bar) return;
  // The old source must stop reporting before its actions are cleared and forgotten.
  if (w->menu) w->menu->SetChangeListener({});
  w->menu_bar->clear();
  w->actions.clear();
  w->menu = &menu;
  auto add_command = [this, id, w](QAction* action, const MenuNode& node) {
    action->setData(node.id);
    w->actions[node.id] = action;
    QObject::connect(action, &QAction::triggered, [this, id, command = node.id] {
      Enqueue(Message{MessageType::Command, id, command, {}, {}, -1});
      SyncMenu(id);  // the model, not the click, decides the check mark
    });
  };
  // A std::function, so that it can call itself for nested popups. It refers to locals of SetMenu
  // and is not kept beyond this call.
  std::function<void(QMenu*, const std::vector<MenuNode>&)> fill = [&](QMenu* popup,
                                                                       const std::vector<MenuNode>& nodes) {
    for (const MenuNode& node : nodes) {
      switch (node.kind) {
        case MenuNode::Kind::Separator:
          popup->addSeparator();
          break;
        case MenuNode::Kind::Popup:
          fill(popup->addMenu(ToQString(node.text)), node.children);
          break;
        case MenuNode::Kind::Command:
          add_command(popup->addAction(ToQString(node.text)), node);
          break;
      }
    }
  };
  for (const MenuNode& node : menu.Snapshot()) {
    if (node.kind == MenuNode::Kind::Popup) {
      QMenu* popup = w->menu_bar->addMenu(ToQString(node.text));
      // Only the popups directly on the bar announce themselves. The message is queued, so the
      // core answers it when it next takes messages, and its changes reach the menu through the
      // listener below.
      QObject::connect(popup, &QMenu::aboutToShow, [this, id] {
        Enqueue(Message{MessageType::InitMenu, id, 0, {}, {}, -1});
      });
      fill(popup, node.children);
    } else if (node.kind == MenuNode::Kind::Command) {
      add_command(w->menu_bar->addAction(ToQString(node.text)), node);
    }
  }
  SyncMenu(id);
  menu.SetChangeListener([this, id, w] {
    if (OnGuiThread()) {
      SyncMenu(id);
    } else if (!w->menu_sync_queued.exchange(true)) {
      QMetaObject::invokeMethod(
          context_.get(),
          [this, id, w] {
            // Cleared before the sync reads the model: a change made during the sync then queues
            // another one instead of being lost. While the flag is set, further changes share the
            // sync already on its way.
            w->menu_sync_queued = false;
            SyncMenu(id);
          },
          Qt::QueuedConnection);
    }
  });
  // The bar was empty when the window was created, and its filled height moves the top of the
  // client.
  Place(*w);
}

Surface QtHost::MenuBarPicture(WindowId id) const {
  const Window* w = Find(id);
  if (!w || !w->menu_bar) return Surface();
  const QImage image = w->menu_bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
  Surface picture(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    // Clears the unused top byte, so 0xFF102030 is stored as 0x102030.
    std::transform(row, row + image.width(), picture.Row(y), [](uint32_t p) { return p & 0xFFFFFFu; });
  }
  return picture;
}

void QtHost::SyncMenu(WindowId id) {
  Window* w = Find(id);
  if (!w || !w->menu) return;
  std::function<void(const std::vector<MenuNode>&)> sync = [&](const std::vector<MenuNode>& nodes) {
    for (const MenuNode& node : nodes) {
      // A popup's own text and state are not carried over, only those of the commands inside it.
      if (node.kind == MenuNode::Kind::Popup) sync(node.children);
      if (node.kind != MenuNode::Kind::Command) continue;
      auto it = w->actions.find(node.id);
      if (it == w->actions.end()) continue;
      QAction* a = it->second;
      // A hidden item of the bar still holds its mnemonic there: a deleted one drops it, so its
      // key reaches the item that shares the letter at the first press.
      QString text = ToQString(node.text);
      if (node.deleted) text = WithoutMnemonic(text);
      a->setText(text);
      a->setEnabled(!node.greyed);
      a->setVisible(!node.deleted);
      // Only checked items show a mark, as on the classic desktop.
      a->setCheckable(node.checked);
      // Qt ignores a check on an action that is not checkable, so this has to follow setCheckable.
      a->setChecked(node.checked);
    }
  };
  sync(w->menu->Snapshot());
}

// Keeps the core's work going while a dialog runs Qt's loop in place of the core's own. It lives
// for the length of one modal call, and nested calls share the timer of the outermost.
class QtHost::ModalScope {
 public:
  explicit ModalScope(QtHost& host) : host_(host) {
    // The depth is counted even on the early return, because the destructor always counts down.
    // Only the step from 0 to 1 makes a timer, and only when there is work to run.
    if (host_.modal_depth_++ > 0 || !host_.modal_work_) return;
    host_.modal_timer_ = std::make_unique<QTimer>();
    host_.modal_timer_->setSingleShot(true);
    QObject::connect(host_.modal_timer_.get(), &QTimer::timeout, [&host = host_] {
      // The work returns the milliseconds until its next run, counted from its end because the
      // timer is single-shot: 10 runs it again after 10 ms, and a negative value stops it for the
      // rest of the outermost scope.
      const int next_ms = host.modal_work_ ? host.modal_work_() : -1;
      if (host.modal_timer_ && next_ms >= 0) host.modal_timer_->start(next_ms);
    });
    host_.modal_timer_->start(0);
  }
  ~ModalScope() {
    if (--host_.modal_depth_ == 0) host_.modal_timer_.reset();
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  QtHost& host_;
};

// The timer reads this at every run, so a replacement takes over at once and an empty function
// ends the work. Where no timer was made, new work starts with the next outermost dialog.
void QtHost::SetModalWork(std::function<int()> work) {
  modal_work_ = std::move(work);
}

void QtHost::CancelModals() {
  // Stays set, so a dialog asked for afterwards is answered as cancelled instead of holding up the
  // close.
  modals_cancelled_ = true;
  // The innermost first; each ends its own loop once the ones above it have returned.
  while (QWidget* top = QApplication::activeModalWidget()) {
    auto* dialog = qobject_cast<QDialog*>(top);
    if (!dialog) break;
    dialog->reject();
    // A dialog may refuse reject and stay open; done then ends it regardless.
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
    // If the same dialog is still on top, another round would change nothing and the loop would
    // not end.
    if (QApplication::activeModalWidget() == top) break;
  }
}

int QtHost::RunDialog(WindowId owner, DialogSource& dialog) {
  if (modals_cancelled_) {
    // The model still hears that it was closed, as if the user had done it, unless it already has
    // a result. If it sets none even then, the caller gets a cancel.
    if (!dialog.Result()) dialog.Notify(DialogEvent{DialogEventKind::Close, 0, {}, -1});
    return dialog.Result().value_or(kDialogCancel);
  }
  Window* w = Find(owner);
  ModalScope scope(*this);
  return RunQtDialog(w ? w->frame.data() : nullptr, dialog);
}

void QtHost::ShowMessage(WindowId owner, std::string_view text, std::string_view caption, MessageIcon icon) {
  // The texts are copied into QStrings, as the box may be built on another thread. That thread's
  // caller waits until the box is closed; on the GUI thread itself a blocking call would wait for
  // itself, so there it runs directly.
  auto show = [this, owner, t = ToQString(text), c = ToQString(caption), icon] {
    if (modals_cancelled_) return;
    ModalScope scope(*this);
    Window* w = Find(owner);
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, c, t,
                    QMessageBox::Ok, w ? w->frame.data() : nullptr);
    box.exec();
  };
  if (OnGuiThread())
    show();
  else
    QMetaObject::invokeMethod(context_.get(), show, Qt::BlockingQueuedConnection);
}

namespace {

// The caller owns the dialog. Qt reads the patterns from the parentheses, so the name "Sonar
// files" with "*.Q91" becomes "Sonar files (*.Q91)", and a name that already has a '(' is taken as
// it is.
QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogRequest& request) {
  auto* dialog = new QFileDialog(parent, ToQString(request.title), ToQString(request.initial_directory));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  QString filter = ToQString(request.filter_name);
  if (!request.pattern.empty() && !filter.contains('(')) filter += " (" + ToQString(request.pattern) + ")";
  if (!filter.isEmpty()) dialog->setNameFilter(filter);
  dialog->setDefaultSuffix(ToQString(request.default_extension));
  return dialog;
}

}  // namespace

// An empty list means cancelled.
std::vector<std::string> QtHost::OpenFileDialog(WindowId owner, const FileDialogRequest& request) {
  if (modals_cancelled_) return {};
  ModalScope scope(*this);
  Window* w = Find(owner);
  std::unique_ptr<QFileDialog> dialog(MakeFileDialog(w ? w->frame.data() : nullptr, request));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Multiple choice wins over must_exist and also demands existing files; a new name can be typed
  // only when neither is set.
  dialog->setFileMode(request.multiple     ? QFileDialog::ExistingFiles
                      : request.must_exist ? QFileDialog::ExistingFile
                                           : QFileDialog::AnyFile);
  std::vector<std::string> paths;
  if (dialog->exec() == QDialog::Accepted)
    for (const QString& f : dialog->selectedFiles()) paths.push_back(f.toStdString());
  return paths;
}

std::optional<std::string> QtHost::SaveFileDialog(WindowId owner, const FileDialogRequest& request) {
  if (modals_cancelled_) return std::nullopt;
  ModalScope scope(*this);
  Window* w = Find(owner);
  std::unique_ptr<QFileDialog> dialog(MakeFileDialog(w ? w->frame.data() : nullptr, request));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The option is phrased the other way round: asking for a prompt turns it off.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.overwrite_prompt);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return dialog->selectedFiles().front().toStdString();
}

void QtHost::SetTimer(WindowId id, int timer_id, int interval_ms) {
  // A reference into the map, where a new key starts as null. Setting a timer that exists restarts
  // it with the new interval instead of adding a second one.
  QTimer*& timer = timers_[{id, timer_id}];
  if (!timer) {
    timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [this, id, timer_id] {
      std::lock_guard lock(mutex_);
      messages_.PostTimer(id, timer_id);
    });
  }
  // It repeats until KillTimer, and a negative interval counts as 0.
  timer->start(std::max(0, interval_ms));
}

void QtHost::KillTimer(WindowId id, int timer_id) {
  auto it = timers_.find({id, timer_id});
  if (it != timers_.end()) {
    delete it->second;
    timers_.erase(it);
  }
  std::lock_guard lock(mutex_);
  // A timeout may already be queued, and would otherwise reach the core after the timer was ended.
  messages_.DropTimer(id, timer_id);
}

void QtHost::SetCursor(CursorShape shape) {
  cursor_ = shape;
  std::lock_guard lock(mutex_);
  for (auto& [id, w] : windows_)
    if (w->client) w->client->setCursor(QtCursor(shape));
}

Point QtHost::CursorPosition(WindowId id) const {
  const Window* w = Find(id);
  if (!w || !w->client) return Point{};
  const QPoint p = w->client->mapFromGlobal(QCursor::pos());
  return Point{p.x(), p.y()};
}

void QtHost::SetCursorPosition(WindowId id, Point client) {
  const Window* w = Find(id);
  if (!w || !w->client) return;
  QCursor::setPos(w->client->mapToGlobal(QPoint(client.x, client.y)));
}

// The lock is released before the wake-up call. On the GUI thread no wake-up is needed, because
// the pump looks at the queue again after each round of Qt events.
void QtHost::Enqueue(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    messages_.Post(message);
  }
  // Wake the GUI thread if it is waiting in the pump.
  if (!OnGuiThread())
    QMetaObject::invokeMethod(
        context_.get(), [] {}, Qt::QueuedConnection);
}

// sockets_ is read here without the lock, and WatchSocket and UnwatchSocket change it the same
// way, so all three belong on the GUI thread.
std::optional<Message> QtHost::Pop(std::optional<WindowId> window) {
  std::optional<Message> m;
  {
    std::lock_guard lock(mutex_);
    m = window ? messages_.PopFor(*window) : messages_.Pop();
  }
  // The next notification comes once this one has been taken, as with a read-notification.
  if (m && m->type == MessageType::Socket)
    if (auto it = sockets_.find(m->socket); it != sockets_.end()) it->second.second->setEnabled(true);
  return m;
}

Message QtHost::WaitMessage() {
  for (;;) {
    // The queue is looked at before waiting. A message that another thread adds just after this
    // look leaves a wake-up call pending, so the wait below returns at once.
    if (auto m = Pop()) return *m;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

Message QtHost::WaitWindowMessage(WindowId id) {
  for (;;) {
    if (auto m = Pop(id)) return *m;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

std::optional<Message> QtHost::TakeMessage() {
  // One round without waiting, so input that has already arrived becomes messages before the queue
  // is read.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return Pop();
}

std::optional<Message> QtHost::TakeMessageOf(std::span<const MessageType> types) {
  // Runs no Qt events and finds only what is already queued.
  std::lock_guard lock(mutex_);
  return messages_.PopOf(types);
}

void QtHost::PostMessage(const Message& message) {
  Enqueue(message);
}

void QtHost::PostQuit(int exit_code) {
  Enqueue(Message{MessageType::Quit, kNoWindow, exit_code, {}, {}, -1});
}

void QtHost::WatchSocket(WindowId id, int socket) {
  // One notifier for a socket: watching it again replaces the old one and may give it to another
  // window.
  UnwatchSocket(socket);
  auto* notifier = new QSocketNotifier(socket, QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, [this, id, socket, notifier] {
    // Unread data would set the notifier off again on every round of the loop. It stays off until
    // Pop hands out the message for this socket.
    notifier->setEnabled(false);
    std::lock_guard lock(mutex_);
    messages_.PostSocket(id, socket);
  });
  sockets_[socket] = {id, notifier};
}

void QtHost::UnwatchSocket(int socket) {
  auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  // The notifier goes before the queued message is dropped, so it cannot post a new one
  // afterwards.
  delete it->second.second;
  sockets_.erase(it);
  std::lock_guard lock(mutex_);
  messages_.DropSocket(socket);
}

void QtHost::ShowSplash(const Surface& picture, Point screen_top_left) {
  // A copy of its own, since the picture may be gone by the time a queued call runs. It is copied
  // row by row because the image sets its own row length.
  QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    std::copy_n(picture.Row(y), picture.width(), reinterpret_cast<uint32_t*>(image.scanLine(y)));
  RunOnGui([this, image = std::move(image), screen_top_left] {
    // The desktop gives no screen to draw on: a frameless window stands in for the picture and
    // goes once the main window has had time to come up over it.
    auto* label = new QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash_.reset(label);
    label->setPixmap(QPixmap::fromImage(image));
    label->setGeometry(screen_top_left.x, screen_top_left.y, image.width(), image.height());
    label->show();
    // Draws at once, without waiting for the next round of Qt events.
    label->repaint();
    constexpr int kSplashMs = 1500;
    // The label is the timer's context: if another splash replaces it earlier, its timer goes with
    // it and cannot take down the new one.
    QTimer::singleShot(kSplashMs, label, [this] { splash_.reset(); });
  });
}

// The menu height comes from the main window's own bar and is 0 before that window exists. Without
// a screen, the screen size keeps its default.
SystemMetrics QtHost::Metrics() const {
  SystemMetrics m;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    m.screen = Size{screen->size().width(), screen->size().height()};
  QStyle* style = QApplication::style();
  m.caption_height = style->pixelMetric(QStyle::PM_TitleBarHeight);
  m.border = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
  m.dialog_frame = m.border;
  const Window* main = Find(kMainWindow);
  m.menu_height = main && main->menu_bar ? main->menu_bar->sizeHint().height() : 0;
  return m;
}

// Null for an unknown id. The widget still belongs to the host and ends with its window; the same
// holds for the two methods below.
QWidget* QtHost::ClientWidgetOf(WindowId id) const {
  const Window* w = Find(id);
  return w ? w->client.data() : nullptr;
}

QWidget* QtHost::TopLevelOf(WindowId id) const {
  const Window* w = Find(id);
  return w ? w->frame.data() : nullptr;
}

QMenuBar* QtHost::MenuBarOf(WindowId id) const {
  const Window* w = Find(id);
  return w ? w->menu_bar.data() : nullptr;
}

}  // namespace orvolt
