/*
 * Runs the program without a display: windows, regions, timers, input and the registry live in
 * memory, and drawing lands in pixel buffers. The Post methods queue input, and Pump takes one
 * step at a time, handing messages, paints and timer ticks to sink_. Message boxes and window
 * drags run nested loops on the same Pump, so they share its queue and clock. A fault hook can
 * make chosen calls fail, and many calls leave a line in a log.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cstring>

#include "core/cmdline.h"
#include "core/int32.h"
#include "core/scale.h"
#include "platform/registry_value.h"
#include "platform/virtual_store.h"
#include "platform/window_field.h"

namespace platform::headless {
namespace {

std::string RectText(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace

// The switch has no default, so a compiler can warn when a new FailPoint lacks its name. The
// question mark is left for a value outside the enum.
const char* FailPointName(FailPoint p) {
  switch (p) {
    case FailPoint::CreateBitmap: return "CreateBitmap";
    case FailPoint::GetWindowSurface: return "GetWindowSurface";
    case FailPoint::SetTimer: return "SetTimer";
    case FailPoint::CreateRegion: return "CreateRegion";
    case FailPoint::CombineRegion: return "CombineRegion";
    case FailPoint::SetWindowRegion: return "SetWindowRegion";
    case FailPoint::MessageBox: return "MessageBox";
    case FailPoint::GetCursorPos: return "GetCursorPos";
    case FailPoint::RegCreateKey: return "RegCreateKey";
    case FailPoint::RegOpenKey: return "RegOpenKey";
    case FailPoint::RegSetValue: return "RegSetValue";
    case FailPoint::RegQueryValue: return "RegQueryValue";
    case FailPoint::RegCloseKey: return "RegCloseKey";
  }
  return "?";
}

// ---- surfaces ----

// The shared picture, with its drawing counted and logged for the tests.
class HeadlessPlatform::BitmapSurface : public PixelSurface {
 public:
  BitmapSurface(HeadlessPlatform& owner, Size size) : PixelSurface(size), owner_(owner) {
    ++owner_.live_bitmaps_;
    // Borrowed, not owned: it points at the pixels of the bitmap created last.
    owner_.last_bitmap_ = Pixels();
  }
  ~BitmapSurface() override {
    --owner_.live_bitmaps_;
    // Cleared only if it still names this bitmap. Deleting an older one leaves the pointer to the
    // newer one alone.
    if (owner_.last_bitmap_ == Pixels()) owner_.last_bitmap_ = nullptr;
    owner_.Log("DeleteBitmap");
  }
  void FillRect(const Rect& r, Color brush) override {
    ++owner_.draw_ops_;
    // The test spares building the rectangle's text for each drawing call while nothing is logged.
    if (owner_.logging_) owner_.Log("FillRect " + RectText(r));
    PixelSurface::FillRect(r, brush);
  }
  void Ellipse(const Rect& box, Color pen, Color brush) override {
    ++owner_.draw_ops_;
    if (owner_.logging_) owner_.Log("Ellipse " + RectText(box));
    PixelSurface::Ellipse(box, pen, brush);
  }

 private:
  HeadlessPlatform& owner_;
};

// Draws on a window's client area, clipped to the window's shape.
class HeadlessPlatform::WindowSurface : public Surface {
 public:
  WindowSurface(HeadlessPlatform& owner, Handle window) : owner_(owner), window_(window) {}
  void FillRect(const Rect& r, Color brush) override {
    // The surface keeps a handle and looks the window up at each call, and at() throws for one
    // that is gone. DestroyWindow therefore removes the surface together with the window.
    WindowState& w = owner_.windows_.at(window_);
    // A picture in the brush's colour, as large as the client area, is copied from r to r. Fills
    // thus go through the same Copy as CopyRect, with the same shape mask and frame offset.
    core::PixelBuffer fill(w.client.width, w.client.height, brush);
    w.pixels.Copy(r, fill, r, Mask(w), w.frame_side, w.frame_top);
  }
  void CopyRect(const Rect& to, const Picture& src, const Rect& from) override {
    const core::PixelBuffer* pixels = src.Pixels();
    if (!pixels) return;
    WindowState& w = owner_.windows_.at(window_);
    ++owner_.window_copies_;
    w.pixels.Copy(to, *pixels, from, Mask(w), w.frame_side, w.frame_top);
  }

 private:
  static const core::Region* Mask(const WindowState& w) { return w.shape ? &*w.shape : nullptr; }
  HeadlessPlatform& owner_;
  Handle window_;
};

// ---- set-up ----

HeadlessPlatform::HeadlessPlatform() = default;
HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::SetCommandLine(const std::string& line) { params_ = core::SplitCommandLine(line); }

void HeadlessPlatform::SetArgs(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  // argv borrows the characters of args, which the caller keeps alive until this returns.
  for (const auto& a : args) argv.push_back(a.c_str());
  params_ = core::ParamsFromArgs(static_cast<int>(argv.size()), argv.data());
}

// Without a hook nothing fails. The detail lets the hook pick one call among several of a kind,
// such as a bitmap of "640x480" or a registry value by its name.
bool HeadlessPlatform::Fails(FailPoint p, const std::string& detail) {
  return fault_ && fault_(p, detail);
}

WindowState* HeadlessPlatform::Find(Handle h) {
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : &it->second;
}

Handle HeadlessPlatform::FormWindow() const {
  for (const auto& [h, w] : windows_) {
    if (w.is_form) return h;
  }
  return 0;
}

// Here x and y count from the window's outer corner, frame included, so Dispatch adds the frame to
// client coordinates first. The sums are 64-bit, so a huge client plus its frame cannot overflow.
// The far edges lie outside: a client 100 wide with 4 on each side spans x from 0 to 107. An
// unknown handle makes at() throw.
bool HeadlessPlatform::ShapeContains(Handle h, int32_t x, int32_t y) const {
  const WindowState& w = windows_.at(h);
  const int64_t width = int64_t{w.client.width} + w.frame_side + w.frame_right;
  const int64_t height = int64_t{w.client.height} + w.frame_top + w.frame_side;
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return !w.shape || w.shape->Contains(x, y);
}

// ---- input ----

void HeadlessPlatform::Post(Message::Kind kind, Handle window) {
  Message m;
  m.kind = kind;
  m.window = window;
  queue_.push_back(m);
}

void HeadlessPlatform::PostClose(Handle window) { Post(Message::Close, window); }
void HeadlessPlatform::PostEndSession() { Post(Message::EndSession, app_window_); }

void HeadlessPlatform::PostDisplayChange(std::vector<Monitor> monitors) {
  // The new monitors hold from now on, before the message about them is dispatched.
  monitors_ = std::move(monitors);
  Post(Message::DisplayChange, 0);
}

// Scales from the unscaled frame sizes, not from the window's current ones, so repeated changes do
// not add up rounding errors.
void HeadlessPlatform::SetWindowDpi(WindowState& w, int dpi) {
  w.dpi = dpi;
  w.frame_side = core::ScalePixels(frame_side_, dpi);
  w.frame_top = core::ScalePixels(frame_top_, dpi);
  w.frame_right = core::ScalePixels(frame_right_, dpi);
}

int HeadlessPlatform::GetDpiForWindow(Handle window) {
  const WindowState* w = Find(window);
  return w ? w->dpi : dpi_;
}

// Only queues the change: the form keeps its old DPI and frame until Dispatch handles the message.
// dpi_, which new windows start with, is not touched.
void HeadlessPlatform::PostDpiChange(int dpi, std::optional<Rect> suggested) {
  Message m;
  m.kind = Message::DpiChange;
  m.window = FormWindow();
  m.dpi = dpi;
  m.suggested = suggested;
  queue_.push_back(m);
}

// A flag, not a queued message, so several requests before the next paint become one.
void HeadlessPlatform::PostPaint(Handle window) {
  if (WindowState* w = Find(window)) w->paint_pending = true;
}

// Whether the press reaches the program is decided at dispatch, by the window's state and shape at
// that time.
void HeadlessPlatform::PostMouseDown(Handle window, MouseButton button, unsigned shift, Point client) {
  Message m;
  m.kind = Message::MouseDown;
  m.window = window;
  m.button = button;
  m.shift = shift;
  m.at = client;
  queue_.push_back(m);
}

// Moves the window that DefWindowProc's move loop has put in moving_. The pointer shifts by the
// same amount, so it stays over the same spot of the window.
void HeadlessPlatform::DragBy(int32_t dx, int32_t dy) {
  WindowState* w = Find(moving_);
  if (!w) return;
  w->position = Point{core::Add32(w->position.x, dx), core::Add32(w->position.y, dy)};
  SetPointer(Point{core::Add32(pointer_.x, dx), core::Add32(pointer_.y, dy)});
}

// Answers the innermost open box. Its loop in MessageBox sees the answer once the current step of
// Pump returns. With no box open the call does nothing.
void HeadlessPlatform::AnswerBox(int answer) {
  if (open_box_) boxes_[*open_box_].answer = answer;
}

// ---- windows ----

Handle HeadlessPlatform::CreateAppWindow(const std::string& title) {
  // One counter serves windows, timers and registry keys, so a handle of one kind is not mistaken
  // for another.
  const Handle h = next_handle_++;
  WindowState w;
  w.text = title;
  w.dpi = dpi_;
  // No entry is made in window_surfaces_, so GetWindowSurface gives null for this window.
  windows_[h] = std::move(w);
  app_window_ = h;
  return h;
}

Handle HeadlessPlatform::CreateFormWindow(Handle owner, const WindowStyle& style, Point position,
                                          Size client) {
  const Handle h = next_handle_++;
  WindowState w;
  w.is_form = true;
  w.owner = owner;
  w.text = style.caption;
  w.style = style;
  w.position = position;
  SetWindowDpi(w, dpi_);
  w.topmost = style.topmost;
  Resize(w, client);
  windows_[h] = std::move(w);
  window_surfaces_[h] = std::make_unique<WindowSurface>(*this, h);
  Log("CreateWindow");
  return h;
}

// Messages already queued for the window stay. Dispatch drops a mouse press or a DPI change whose
// window is gone, but still passes a close request on with the old handle.
void HeadlessPlatform::DestroyWindow(Handle window) {
  window_surfaces_.erase(window);
  windows_.erase(window);
  if (capture_ == window) capture_ = 0;
  if (active_ == window) active_ = 0;
}

void HeadlessPlatform::SetWindowText(Handle window, const std::string& text) {
  if (WindowState* w = Find(window)) w->text = text;
}

std::string HeadlessPlatform::GetWindowText(Handle window) { return StoredField(Find(window), &WindowState::text); }

void HeadlessPlatform::ShowWindow(Handle window, ShowCommand command) {
  WindowState* w = Find(window);
  if (!w) return;
  const bool show = command == ShowCommand::Show;
  Log(std::string(show ? "ShowWindow " : "HideWindow ") + (w->is_form ? "form" : "app"));
  // Only the change from hidden to shown asks for a paint, and only for a form. Showing a visible
  // window again leaves the flag as it was.
  if (show && !w->visible) w->paint_pending = w->is_form;
  w->visible = show;
  if (show && w->is_form) active_ = window;
  if (!show && active_ == window) active_ = 0;
}

// The bottom border is as thick as frame_side; only the right one has its own size. With a side
// and right of 4 and a top of 20, a 100 by 50 client at (10, 10) gives 10, 10, 118, 84. An unknown
// window gives a default Rect.
Rect HeadlessPlatform::GetWindowRect(Handle window) {
  WindowState* w = Find(window);
  if (!w) return Rect{};
  const int32_t width = core::Wrap32(int64_t{w->client.width} + w->frame_side + w->frame_right);
  const int32_t height = core::Wrap32(int64_t{w->client.height} + w->frame_top + w->frame_side);
  return Rect{w->position.x, w->position.y, core::Add32(w->position.x, width),
              core::Add32(w->position.y, height)};
}

Size HeadlessPlatform::GetClientSize(Handle window) { return StoredField(Find(window), &WindowState::client); }

void HeadlessPlatform::MoveWindow(Handle window, Point position) {
  Log("MoveWindow");
  // The pixels belong to the window and go with it, so no paint is asked for.
  if (WindowState* w = Find(window)) w->position = position;
}

// A negative side becomes 0 and a large one max_client_side_. The new buffer drops what was
// painted and starts as kNeverPainted, which tells areas not yet drawn from drawn ones. A hidden
// window asks for no paint here, since ShowWindow does so for a form.
void HeadlessPlatform::Resize(WindowState& w, Size client) {
  w.client = Size{std::clamp(client.width, 0, max_client_side_), std::clamp(client.height, 0, max_client_side_)};
  w.pixels = core::PixelBuffer(w.client.width, w.client.height, kNeverPainted);
  w.paint_pending = w.visible;
}

void HeadlessPlatform::SetClientSize(Handle window, Size client) {
  if (WindowState* w = Find(window)) Resize(*w, client);
}

void HeadlessPlatform::EnableWindow(Handle window, bool enabled) {
  if (WindowState* w = Find(window)) w->enabled = enabled;
}

void HeadlessPlatform::SetTopmost(Handle window, bool topmost) {
  if (WindowState* w = Find(window)) w->topmost = topmost;
}

void HeadlessPlatform::SetActiveWindow(Handle window) {
  Log("SetActiveWindow");
  if (Find(window)) active_ = window;
}

// ---- regions ----

Handle HeadlessPlatform::CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Logged before the fault hook is asked, so a call that is made to fail still shows in the log.
  Log("CreateEllipticRgn " + RectText(Rect{left, top, right, bottom}));
  if (Fails(FailPoint::CreateRegion)) return 0;
  return regions_.CreateEllipse(Rect{left, top, right, bottom});
}

int HeadlessPlatform::CombineRgn(Handle dest, Handle src1, Handle src2, int mode) {
  Log("CombineRgn");
  if (Fails(FailPoint::CombineRegion)) return 0;
  return regions_.Combine(dest, src1, src2, mode);
}

int HeadlessPlatform::SetWindowRgn(Handle window, Handle region, bool redraw) {
  Log("SetWindowRgn");
  WindowState* w = Find(window);
  if (!w || Fails(FailPoint::SetWindowRegion)) return 0;
  // A region that is not accepted returns before the repaint is asked for.
  if (!regions_.SetShape(region, w->shape)) return 0;
  if (redraw && w->visible) w->paint_pending = true;
  return 1;
}

bool HeadlessPlatform::DeleteObject(Handle object) {
  Log("DeleteObject");
  return regions_.Delete(object);
}

// ---- pointer and mouse ----

void HeadlessPlatform::SetPointer(Point p) {
  pointer_ = p;
  // answered_ is the place the last timer sample saw. The timers hear of a move only if the
  // pointer is now elsewhere, so putting it where it was sampled wakes nothing.
  if (answered_ != p) timers_.PointerMoved();
}

bool HeadlessPlatform::GetCursorPos(Point& where) {
  if (Fails(FailPoint::GetCursorPos)) {
    // No position given: nothing says the pointer rests where a tick found it.
    answered_.reset();
    timers_.PointerMoved();
    return false;
  }
  where = pointer_;
  return true;
}

bool HeadlessPlatform::ReleaseCapture() {
  Log("ReleaseCapture");
  capture_ = 0;
  return true;
}

void HeadlessPlatform::CancelMode(Handle) {
  capture_ = 0;
  moving_ = 0;
}

// Acts only on the system command that starts a drag, and returns 0 at once for anything else. The
// call does not return until the drag is over: it pumps until moving_ is cleared, as CancelMode
// does, or until Pump returns false.
intptr_t HeadlessPlatform::DefWindowProc(Handle window, unsigned message, uintptr_t wparam, intptr_t) {
  if (message != kWmSysCommand || wparam != kScDragMove || !Find(window)) return 0;
  Log("MoveStart");
  // The system's move loop holds the capture while it runs.
  moving_ = window;
  capture_ = window;
  while (moving_ && Pump()) {
  }
  moving_ = 0;
  capture_ = 0;
  Log("MoveEnd");
  return 0;
}

// ---- drawing ----

std::unique_ptr<Picture> HeadlessPlatform::CreateBitmap(Size size, std::string& error) {
  Log("CreateBitmap " + std::to_string(size.width) + "x" + std::to_string(size.height));
  // The product is taken in 64 bits, because 70000 by 70000 is 4,900,000,000, more than an int32_t
  // holds.
  if (Fails(FailPoint::CreateBitmap, std::to_string(size.width) + "x" + std::to_string(size.height)) ||
      int64_t{size.width} * size.height > kMaxBitmapPixels) {
    // Emptied so that no text from an earlier call remains beside the null result.
    error.clear();
    return nullptr;
  }
  return std::make_unique<BitmapSurface>(*this, size);
}

Surface* HeadlessPlatform::GetWindowSurface(Handle window) {
  auto it = window_surfaces_.find(window);
  if (it == window_surfaces_.end() || Fails(FailPoint::GetWindowSurface)) return nullptr;
  // The surface stays owned by window_surfaces_, and the pointer is good until DestroyWindow.
  return it->second.get();
}

// ---- timers and the loop ----

Handle HeadlessPlatform::SetTimer(uint32_t interval_ms, TimerKind kind) {
  if (Fails(FailPoint::SetTimer)) return 0;
  const Handle h = next_handle_++;
  // Timers count in now_ms_, the platform's own clock, so their pace does not depend on real time.
  timers_.Add(h, interval_ms, now_ms_, kind);
  return h;
}

void HeadlessPlatform::KillTimer(Handle timer) { timers_.Remove(timer); }

// The exit code is dropped; only the request to quit is queued.
void HeadlessPlatform::PostQuitMessage(int) { Post(Message::Quit, 0); }

void HeadlessPlatform::Dispatch(const Message& m) {
  if (!sink_) return;
  switch (m.kind) {
    case Message::Close: sink_->OnCloseRequest(m.window); break;
    case Message::EndSession: sink_->OnEndSession(); break;
    case Message::DisplayChange: sink_->OnDisplayChange(); break;
    case Message::DpiChange:
      if (WindowState* w = Find(m.window)) {
        // Done before the sink is told, so that its handler already gets the new values from
        // GetDpiForWindow and GetWindowRect.
        SetWindowDpi(*w, m.dpi);
        sink_->OnDpiChanged(m.window, m.dpi, m.suggested);
      }
      break;
    case Message::MouseDown: {
      // Looked up anew, as the window may have been destroyed, disabled or hidden since the press
      // was queued.
      WindowState* w = Find(m.window);
      // Outside the shape the press belongs to whatever lies beneath.
      if (w && w->enabled && w->visible &&
          ShapeContains(m.window, m.at.x + w->frame_side, m.at.y + w->frame_top)) {
        sink_->OnMouseDown(m.window, m.button, m.shift, m.at.x, m.at.y);
      }
      break;
    }
    case Message::Quit: break;
  }
}

// Takes one step and returns true if the caller's loop may go on, false if it should end. Queued
// messages come first, then paints, then timers, then the idle hook, so no timer fires while a
// message or a visible window's paint waits. Returning after each step lets the nested loops test
// their own end condition in between.
bool HeadlessPlatform::Pump() {
  for (;;) {
    if (!queue_.empty()) {
      const Message m = queue_.front();
      if (m.kind == Message::Quit) return false;  // stays queued for the outermost loop
      queue_.pop_front();
      Dispatch(m);
      return true;
    }
    for (auto& [h, w] : windows_) {
      if (w.paint_pending && w.visible) {
        // Cleared before OnPaint, so a paint asked for while painting is kept for a later step.
        // Returning right after the call matters too: the handler may destroy windows, and the
        // iteration over the map could not safely go on.
        w.paint_pending = false;
        if (sink_) sink_->OnPaint(h);
        return true;
      }
    }
    // As on X11: a poll that found the pointer still sleeps until it moves.
    const auto sample = [&] {
      // Kept for SetPointer, which compares a new position with it.
      answered_ = pointer_;
      return PointerSample{pointer_, true, false};
    };
    const auto fire = [&](Handle due, const PointerSample*) {
      // Ticks are counted even when no sink is set.
      ++ticks_;
      return !sink_ || sink_->OnTimer(due);
    };
    if (timers_.RunDue(now_ms_, sample, fire)) return true;
    // Nothing is due: time passes or the user acts. The caller's loop then
    // looks again at what it waits for.
    if (stalled_ || !idle_ || !idle_()) {
      // Remembered so that the loops around this one end as well, without asking the idle hook
      // again.
      stalled_ = true;
      return false;
    }
    return true;
  }
}

bool HeadlessPlatform::ProcessMessage() {
  if (Pump()) return true;
  // Only this outermost loop takes the Quit away. The nested loops call Pump directly and leave it
  // at the head of the queue, so one Quit ends them all, innermost first.
  if (!queue_.empty() && queue_.front().kind == Message::Quit) queue_.pop_front();
  return false;
}

int HeadlessPlatform::MessageBox(Handle owner, const std::string& text, const std::string& caption,
                                 unsigned flags) {
  Log("MessageBox");
  if (Fails(FailPoint::MessageBox)) return 0;
  MessageBoxRecord r;
  r.owner = owner;
  r.caption = caption;
  r.text = text;
  r.flags = flags;
  for (const auto& [h, w] : windows_) {
    if (!w.is_form) continue;
    // The state of each form as the box opens, before the box's loop can change it.
    r.enabled[h] = w.enabled;
    r.topmost[h] = w.topmost;
  }
  boxes_.push_back(std::move(r));
  // An index, not a reference: a second box opened from within the loop adds to boxes_, which may
  // move the records.
  const size_t index = boxes_.size() - 1;
  // The box this one opens over, if there is one. When box 1 closes above box 0, open_box_ goes
  // back to 0 and kBoxWindow stays active; when box 0 closes, its owner becomes active.
  const std::optional<size_t> outer = open_box_;
  open_box_ = index;
  active_ = kBoxWindow;
  while (!boxes_[index].answer && Pump()) {
  }
  open_box_ = outer;
  active_ = outer ? kBoxWindow : owner;
  // A loop that ended without an answer, through a Quit or because nothing was left to happen,
  // counts as OK.
  return boxes_[index].answer.value_or(kIdOk);
}

// ---- registry ----

long HeadlessPlatform::RegCreateKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) {
  Log("RegCreateKeyEx");
  return OpenKey(root, path, access, true, key);
}

long HeadlessPlatform::RegOpenKeyEx(Handle root, const std::string& path, uint32_t access, Handle& key) {
  Log("RegOpenKeyEx");
  return OpenKey(root, path, access, false, key);
}

// The user's hive exists only while a virtual store is set. For another root the result is null,
// which OpenKey reports as access denied.
core::RegFile* HeadlessPlatform::Hive(Handle root) {
  if (root == kHkeyLocalMachine) return &registry_;
  if (root == kHkeyCurrentUser && virtual_store_) return &user_registry_;
  return nullptr;
}

long HeadlessPlatform::OpenKey(Handle root, const std::string& path, uint32_t access, bool create, Handle& key) {
  // The rules for one attempt, as a callable, so that OpenWithVirtualStore can apply them to a
  // root and path of its choice. Without a virtual store it runs once, on what the caller gave.
  auto open = [&](Handle under, const std::string& at) -> long {
    core::RegFile* hive = Hive(under);
    if (!hive || Fails(create ? FailPoint::RegCreateKey : FailPoint::RegOpenKey, at)) return kErrorAccessDenied;
    // A missing key is reported before the access is looked at, so opening one with full access
    // gives "not found", not "denied".
    if (!create && !hive->keys.count(at)) return kErrorFileNotFound;
    // Only a request for exactly kKeyAllAccess under the machine's root is refused; a narrower one
    // still succeeds.
    if (deny_full_access_ && under == kHkeyLocalMachine && access == kKeyAllAccess) return kErrorAccessDenied;
    // Creates the key if it is missing, which can happen only when create is set. An existing key
    // keeps its values.
    hive->keys[at];
    key = next_handle_++;
    // The handle stands for a hive and a path, not for a pointer to the key, and OpenedKey looks
    // the key up again at each use.
    open_keys_[key] = {hive, at};
    return kErrorSuccess;
  };
  return virtual_store_ ? OpenWithVirtualStore(root, path, create, *virtual_store_, open) : open(root, path);
}

core::RegKey* HeadlessPlatform::OpenedKey(Handle key) {
  auto it = open_keys_.find(key);
  return it == open_keys_.end() ? nullptr : &it->second.first->keys[it->second.second];
}

long HeadlessPlatform::RegSetValueEx(Handle key, const std::string& name, uint32_t type,
                                     const uint8_t* data, uint32_t size) {
  Log("RegSetValueEx " + name);
  core::RegKey* k = OpenedKey(key);
  if (!k) return kErrorInvalidHandle;
  if (Fails(FailPoint::RegSetValue, name)) return kErrorAccessDenied;
  // Replaces type and data together, and copies the bytes, so the caller's buffer is free
  // afterwards.
  k->values[name] = RegistryValue{type, std::vector<uint8_t>(data, data + size)};
  return kErrorSuccess;
}

long HeadlessPlatform::RegQueryValueEx(Handle key, const std::string& name, uint32_t& type,
                                       uint8_t* data, uint32_t& size) {
  Log("RegQueryValueEx " + name);
  core::RegKey* k = OpenedKey(key);
  if (!k) return kErrorInvalidHandle;
  // Asked before the value is looked up, so an injected failure hides whether the value exists.
  if (Fails(FailPoint::RegQueryValue, name)) return kErrorAccessDenied;
  auto it = k->values.find(name);
  if (it == k->values.end()) return kErrorFileNotFound;
  return CopyValueOut(it->second, type, data, size);
}

long HeadlessPlatform::RegCloseKey(Handle key) {
  Log("RegCloseKey");
  // The handle goes even when the call reports a failure.
  const bool known = open_keys_.erase(key) != 0;
  if (Fails(FailPoint::RegCloseKey)) return kErrorAccessDenied;
  return known ? kErrorSuccess : kErrorInvalidHandle;
}

namespace {

// Uses find, not the subscript operator, which would add a missing key or value to the hive by
// merely looking. A missing key and a missing value both give nullopt.
std::optional<RegistryValue> Lookup(const core::RegFile& hive, const std::string& path, const std::string& name) {
  auto k = hive.keys.find(path);
  if (k == hive.keys.end()) return std::nullopt;
  auto v = k->second.values.find(name);
  if (v == k->second.values.end()) return std::nullopt;
  return v->second;
}

}  // namespace

// Reads the machine's hive directly, with no handle, log line or injected fault.
std::optional<RegistryValue> HeadlessPlatform::Value(const std::string& path, const std::string& name) const {
  return Lookup(registry_, path, name);
}

std::optional<RegistryValue> HeadlessPlatform::UserValue(const std::string& path, const std::string& name) const {
  return Lookup(user_registry_, path, name);
}

// Writes straight into the machine's hive and creates the key if needed, past the log, the fault
// hook and the access rules.
void HeadlessPlatform::PutValue(const std::string& path, const std::string& name, RegistryValue v) {
  registry_.keys[path].values[name] = std::move(v);
}

// Keeps the low 20 bits, so 0x12345678 becomes 0x45678. Addresses a multiple of 1 MiB apart give
// the same offset.
CodeLocation HeadlessPlatform::LocateCode(const void* address) {
  // No module map in memory: the offset is the address's low bits.
  return CodeLocation{"voggle", reinterpret_cast<uintptr_t>(address) & 0xFFFFFu};
}

}  // namespace platform::headless
