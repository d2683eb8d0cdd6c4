// Moves a wlroots compositor's pointer through its virtual-pointer protocol
// (zwlr_virtual_pointer_v1): reads "x y w h" lines (a move to x, y of a
// layout w by h) on standard input and answers each with "ok" once the
// compositor has taken it. Its first line is "ready", and " cursor-session"
// after it where the compositor offers cursor sessions
// (ext-image-copy-capture-v1). The protocol's two interfaces are written
// here, in its order.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const wl_interface* kNone[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message kPointerRequests[] = {
    {"motion", "uff", kNone},
    {"motion_absolute", "uuuuu", kNone},
    {"button", "uuu", kNone},
    {"axis", "uuf", kNone},
    {"frame", "", kNone},
    {"axis_source", "u", kNone},
    {"axis_stop", "uu", kNone},
    {"axis_discrete", "uufi", kNone},
    {"destroy", "", kNone},
};
const wl_interface kPointer = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kPointer};
const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNone},
};
const wl_interface kManager = {"zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

enum : uint32_t { kMotionAbsolute = 1, kFrame = 4, kPointerDestroy = 8 };
enum : uint32_t { kCreate = 0, kManagerDestroy = 1 };

wl_proxy* g_manager = nullptr;
bool g_cursor_session = false;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, kManager.name) == 0) {
    g_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
  }
  if (std::strcmp(interface, "ext_image_copy_capture_manager_v1") == 0) g_cursor_session = true;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {OnGlobal, OnGlobalRemove};

uint32_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, nullptr);
  wl_display_roundtrip(display);
  if (!g_manager) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointer\n");
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 1;
  }
  wl_proxy* pointer = wl_proxy_marshal_flags(g_manager, kCreate, &kPointer, 1, 0, nullptr, nullptr);
  wl_display_roundtrip(display);
  std::printf("ready%s\n", g_cursor_session ? " cursor-session" : "");
  std::fflush(stdout);
  char line[96];
  while (std::fgets(line, sizeof line, stdin)) {
    unsigned x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(line, "%u %u %u %u", &x, &y, &w, &h) == 4) {
      wl_proxy_marshal_flags(pointer, kMotionAbsolute, nullptr, 1, 0, NowMs(), x, y, w, h);
    } else {
      break;
    }
    wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
    if (wl_display_roundtrip(display) < 0) break;
    std::printf("ok\n");
    std::fflush(stdout);
  }
  wl_proxy_marshal_flags(pointer, kPointerDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
  wl_proxy_marshal_flags(g_manager, kManagerDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
