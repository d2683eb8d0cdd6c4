/* The simplest pointer follower there is, for comparison: it asks the
   X server where the pointer is every 50 ms and does nothing else. */
#include <X11/Xlib.h>
#include <signal.h>
#include <time.h>

static volatile sig_atomic_t stop;
static void on_term(int sig) { (void)sig; stop = 1; }

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  signal(SIGTERM, on_term);
  const struct timespec tick = {0, 50 * 1000 * 1000};
  while (!stop) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    nanosleep(&tick, NULL);
  }
  XCloseDisplay(dpy);
  return 0;
}
