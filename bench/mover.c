/* Pointer motion as a device makes it, through XTEST (a warp would make no
   raw motion): round a circle of radius 300 about (640, 512) once every two
   seconds, `rate` moves a second for `seconds`.
   Usage: mover RATE SECONDS */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <math.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int rate = atoi(argv[1]), seconds = atoi(argv[2]);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy || rate <= 0) return 1;
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long step_ns = 1000000000L / rate;
  for (long i = 0; i < (long)rate * seconds; i++) {
    const double a = i * 6.2831853 / rate / 2;
    XTestFakeMotionEvent(dpy, 0, (int)(640 + 300 * cos(a)), (int)(512 + 300 * sin(a)), CurrentTime);
    XFlush(dpy);
    next.tv_nsec += step_ns;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      next.tv_sec++;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
  }
  XCloseDisplay(dpy);
  return 0;
}
