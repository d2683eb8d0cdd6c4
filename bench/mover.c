/* Pointer motion as a device makes it, through XTEST (a warp would make no
   raw motion): round a circle of radius 300 about (640, 512) once every two
   seconds, `rate` moves a second for `seconds`.
   Usage: mover RATE SECONDS [held]
   With `held` it moves only once it reads a line, says "moved" once done,
   and keeps its connection until its input ends, so that a measurement can
   take in the motion and leave out the connection's setting up and ending. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int rate = atoi(argv[1]), seconds = atoi(argv[2]);
  const int held = argc > 3 && strcmp(argv[3], "held") == 0;
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy || rate <= 0) return 1;
  char line[16];
  if (held) {
    XSync(dpy, False);
    puts("ready");
    fflush(stdout);
    if (!fgets(line, sizeof line, stdin)) return 1;
  }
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
  if (held) {
    XSync(dpy, False);
    puts("moved");
    fflush(stdout);
    while (fgets(line, sizeof line, stdin)) {
    }
  }
  XCloseDisplay(dpy);
  return 0;
}
