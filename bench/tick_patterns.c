/* Two ways to run a 50 ms tick that asks the X server where the pointer is
   and puts a few thousand changed pixels, measured for the CPU of this
   process and of the server, per tick:
     at-tick  the process sleeps on its own timer, then asks and waits for the
              answer (two wake-ups for it), then puts: what the eyes do;
     timed    the question goes out at the end of the tick before, with the
              put, behind a SYNC Await on the server's SERVERTIME counter, so
              the answer comes when the tick is due (one wake-up for the
              process, and one more for the server).
   The drawing is a stand-in of about the eyes' size and work.
   Usage: tick_patterns at-tick|timed SERVER_PID TICKS */
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

static double own_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static double server_us(int pid) {
  char path[64];
  double ns = 0;
  snprintf(path, sizeof path, "/proc/%d/schedstat", pid);
  FILE* f = fopen(path, "r");
  if (f) {
    if (fscanf(f, "%lf", &ns) != 1) ns = 0;
    fclose(f);
  }
  return ns / 1e3;
}

static xcb_extension_t sync_ext = {"SYNC", 0};

/* Await with one condition: SERVERTIME at least `ms` past its value when
   the server reads the request. */
struct await_request {
  uint8_t major, minor;
  uint16_t length;
  uint32_t counter, value_type;
  int32_t wait_hi;
  uint32_t wait_lo, test_type;
  int32_t threshold_hi;
  uint32_t threshold_lo;
};

static unsigned ask_timed(xcb_connection_t* c, uint32_t counter, xcb_window_t root, uint32_t ms) {
  struct await_request r = {0};
  r.counter = counter;
  r.value_type = XSyncRelative;
  r.wait_lo = ms;
  r.test_type = XSyncPositiveComparison;
  struct iovec parts[3] = {{0, 0}, {0, 0}, {&r, sizeof r}};
  xcb_protocol_request_t about = {1, &sync_ext, 7, 1};
  xcb_send_request(c, 0, parts + 2, &about);
  return xcb_query_pointer(c, root).sequence;
}

enum { W = 150, H = 100, CHANGED = 1900 };
static uint32_t picture[W * H], shown[W * H], rows[CHANGED];

/* Fill the picture, mark a pupil's worth of it, copy what changed. */
static void draw(int tick) {
  for (int i = 0; i < W * H; i++) picture[i] = 0xFFFFFF;
  for (int i = 0; i < CHANGED; i++) picture[3000 + i] = (uint32_t)tick;
  for (int y = 0; y < H; y++) {
    if (memcmp(picture + y * W, shown + y * W, W * 4) != 0) memcpy(shown + y * W, picture + y * W, W * 4);
  }
  memcpy(rows, shown + 3000, sizeof rows);
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int timed = strcmp(argv[1], "timed") == 0, server = atoi(argv[2]), ticks = atoi(argv[3]);
  Display* dpy = XOpenDisplay(NULL);
  int event_base, error_base, major, minor, count = 0;
  if (!dpy || !XSyncQueryExtension(dpy, &event_base, &error_base) || !XSyncInitialize(dpy, &major, &minor)) return 1;
  XSyncSystemCounter* counters = XSyncListSystemCounters(dpy, &count);
  uint32_t servertime = 0;
  for (int i = 0; i < count; i++) {
    if (strcmp(counters[i].name, "SERVERTIME") == 0) servertime = (uint32_t)counters[i].counter;
  }
  XSyncFreeSystemCounterList(counters);
  if (!servertime) return 1;

  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t win = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, W, H, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, NULL);
  xcb_map_window(c, win);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, win, 0, NULL);
  xcb_get_extension_data(c, &sync_ext);
  unsigned answer = timed ? ask_timed(c, servertime, screen->root, 50) : 0;
  xcb_flush(c);

  const double own0 = own_us(), server0 = server_us(server);
  for (int tick = 0; tick < ticks; tick++) {
    if (timed) {
      struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&p, 1, 200);
      free(xcb_wait_for_reply(c, answer, NULL));
    } else {
      poll(NULL, 0, 50);
      free(xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), NULL));
    }
    draw(tick);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, gc, 38, 50, 0, 0, 0, screen->root_depth, sizeof rows,
                  (const uint8_t*)rows);
    if (timed) answer = ask_timed(c, servertime, screen->root, 50);
    xcb_flush(c);
  }
  printf("%.1f %.1f\n", (own_us() - own0) / ticks, (server_us(server) - server0) / ticks);
  xcb_disconnect(c);
  XCloseDisplay(dpy);
  return 0;
}
