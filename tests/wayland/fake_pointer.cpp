// Moves KWin's pointer through its fake-input protocol: reads "x y" lines
// (a move) and "b code state" lines (a button: evdev code, 1 down, 0 up) on
// standard input and answers each with "ok" once KWin has taken it.
// One connection for every move: a connection per move loses moves.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* g_input = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3) {
    g_input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
  }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "fake_pointer: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, nullptr);
  wl_display_roundtrip(display);
  if (!g_input) {
    std::fprintf(stderr, "fake_pointer: the compositor offers no fake input\n");
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(g_input, "voggle tests", "moves the pointer");
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    int x = 0, y = 0;
    unsigned code = 0, state = 0;
    if (std::sscanf(line, "b %u %u", &code, &state) == 2) {
      org_kde_kwin_fake_input_button(g_input, code, state);
    } else if (std::sscanf(line, "%d %d", &x, &y) == 2) {
      org_kde_kwin_fake_input_pointer_motion_absolute(g_input, wl_fixed_from_int(x), wl_fixed_from_int(y));
    } else {
      break;
    }
    if (wl_display_roundtrip(display) < 0) break;
    std::printf("ok\n");
    std::fflush(stdout);
  }
  org_kde_kwin_fake_input_destroy(g_input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
