/* The simplest pointer follower there is, for comparison: it asks the
   X server where the pointer is every 50 ms and does nothing else.
   `poller sleep` does not even ask: the cost of waking every 50 ms. */
#include <X11/Xlib.h>
#include <signal.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stop;
static void on_term(int sig) { (void)sig; stop = 1; }

int main(int argc, char** argv) {
  const int ask = !(argc > 1 && strcmp(argv[1], "sleep") == 0);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  signal(SIGTERM, on_term);
  const struct timespec tick = {0, 50 * 1000 * 1000};
  while (!stop) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (ask) XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    nanosleep(&tick, NULL);
  }
  XCloseDisplay(dpy);
  return 0;
}
