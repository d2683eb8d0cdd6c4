/* The simplest pointer follower there is, for comparison: it asks the
   X server where the pointer is every 50 ms and does nothing else.
   `poller sleep` does not even ask: the cost of waking every 50 ms.
   `poller put` also sends, after each question, 96x22 pixels (what the
   eyes send a tick, on average, round both pupils) into a window of the
   eyes' shape and place, and keeps the (empty) X Input 2 selection on the
   root that the eyes keep while the pointer moves: the least any program
   that shows the pupils this way can cost, drawing nothing. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <math.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stop;
static void on_term(int sig) { (void)sig; stop = 1; }

/* Two 75x100 ellipses side by side, as the eyes' window is cut. */
static Window EyesWindow(Display* dpy) {
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), 565, 462, 150, 100, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect, &attrs);
  Region shape = XCreateRegion();
  for (int eye = 0; eye < 2; ++eye) {
    for (int y = 0; y < 100; ++y) {
      const double dy = (y + 0.5 - 50) / 50.0, half = 37.5 * sqrt(1 - dy * dy);
      XRectangle row = {(short)lround(eye * 75 + 37.5 - half), (short)y, (unsigned short)lround(2 * half), 1};
      if (row.width > 0) XUnionRectWithRegion(&row, shape, shape);
    }
  }
  XShapeCombineRegion(dpy, w, ShapeBounding, 0, 0, shape, ShapeSet);
  XDestroyRegion(shape);
  XMapWindow(dpy, w);
  int opcode, event, error, major = 2, minor = 2;
  if (XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) &&
      XIQueryVersion(dpy, &major, &minor) == Success) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {0};
    XIEventMask mask = {XIAllDevices, sizeof bits, bits};
    XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
  }
  return w;
}

int main(int argc, char** argv) {
  const int ask = !(argc > 1 && strcmp(argv[1], "sleep") == 0);
  const int put = argc > 1 && strcmp(argv[1], "put") == 0;
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  signal(SIGTERM, on_term);
  Window eyes = None;
  GC gc = NULL;
  XImage* image = NULL;
  if (put) {
    eyes = EyesWindow(dpy);
    gc = XCreateGC(dpy, eyes, 0, NULL);
    image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)),
                         ZPixmap, 0, calloc(150 * 100, 4), 150, 100, 32, 0);
    if (!image) return 1;
  }
  const struct timespec tick = {0, 50 * 1000 * 1000};
  unsigned n = 0;
  while (!stop) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (ask) XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (put) {
      image->data[(n++ % 22) * image->bytes_per_line] ^= 1;  // something changes, as the pupils do
      XPutImage(dpy, eyes, gc, image, 27, 40, 27, 40, 96, 22);
      XFlush(dpy);
    }
    nanosleep(&tick, NULL);
  }
  if (image) XDestroyImage(image);
  if (gc) XFreeGC(dpy, gc);
  XCloseDisplay(dpy);
  return 0;
}
