// Takes a compositor's name on the session bus and plays its side for the
// program, driven by one command line at a time on standard input:
//   bus_stand_in kwin    owns org.kde.KWin: takes the program's script (its
//                        loader is the program), says whether it is loaded
//   bus_stand_in gnome   owns com.kelvadrin.Voggle.Pointer as the extension
//                        does, from a connection that is not the shell's
// It writes "ready" once it owns the name ("taken" where another has it),
// then answers each command with one line:
//   move X Y   KWin: calls Moved(X, Y) on the program; GNOME: emits Moved
//              and answers GetPosition with (X, Y) from then on -> "ok"
//   unload     KWin: the script is gone, as if someone unloaded it -> "ok"
//   runs       KWin: how many times a script was loaded and run -> "N"
// It ends when standard input closes.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "test_bus.h"

namespace {

using waylandtest::SdBusError;
using waylandtest::SdBusHandle;
using waylandtest::SdBusMessage;
using waylandtest::SdBusSlot;
using waylandtest::TestBus;

constexpr char kPath[] = "/com/kelvadrin/Voggle/Pointer";
constexpr char kInterface[] = "com.kelvadrin.Voggle.Pointer";

struct State {
  const TestBus* sd = nullptr;
  bool kwin = false;
  std::string target;  // the script's loader
  bool loaded = false;
  int runs = 0;
  int x = 0, y = 0;
};

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

int OnCall(SdBusMessage* m, void* userdata, SdBusError*) {
  auto* s = static_cast<State*>(userdata);
  const TestBus& sd = *s->sd;
  uint8_t type = 0;
  if (sd.message_get_type(m, &type) < 0 || type != platform::dynamic::kBusMethodCall) return 0;
  const char* member = sd.message_get_member(m);
  if (!s->kwin) {
    if (!Is(sd.message_get_path(m), kPath) || !Is(member, "GetPosition")) return 0;
    sd.reply_method_return(m, "ii", s->x, s->y);
    return 1;
  }
  if (Is(member, "loadScript")) {
    s->target = sd.message_get_sender(m) ? sd.message_get_sender(m) : "";
    sd.reply_method_return(m, "i", 1);
  } else if (Is(member, "unloadScript")) {
    s->loaded = false;
    sd.reply_method_return(m, "b", 1);
  } else if (Is(member, "isScriptLoaded")) {
    sd.reply_method_return(m, "b", s->loaded ? 1 : 0);
  } else if (Is(member, "run") && Is(sd.message_get_path(m), "/1")) {
    s->loaded = true;
    ++s->runs;
    sd.reply_method_return(m, "");
  } else {
    return 0;
  }
  return 1;
}

std::string Command(State& s, SdBusHandle* bus, const char* line) {
  int x = 0, y = 0;
  if (std::sscanf(line, "move %d %d", &x, &y) == 2) {
    s.x = x;
    s.y = y;
    if (!s.kwin) return s.sd->emit_signal(bus, kPath, kInterface, "Moved", "ii", x, y) >= 0 ? "ok" : "failed";
    SdBusError error;
    const int r = s.sd->call_method(bus, s.target.c_str(), kPath, kInterface, "Moved", &error, nullptr, "ii", x, y);
    s.sd->error_free(&error);
    return r >= 0 ? "ok" : "failed";
  }
  if (std::strncmp(line, "unload", 6) == 0) {
    s.loaded = false;
    return "ok";
  }
  if (std::strncmp(line, "runs", 4) == 0) return std::to_string(s.runs);
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  State s;
  s.kwin = argc > 1 && Is(argv[1], "kwin");
  s.sd = waylandtest::LoadTestBus();
  SdBusHandle* bus = nullptr;
  if (!s.sd || s.sd->open_user(&bus) < 0) {
    std::printf("no bus\n");
    return 1;
  }
  SdBusSlot* filter = nullptr;
  s.sd->add_filter(bus, &filter, OnCall, &s);
  // Without queueing: the name is this connection's now, or it says so.
  if (s.sd->request_name(bus, s.kwin ? "org.kde.KWin" : kInterface, 0) < 0) {
    std::printf("taken\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::string input;
  for (;;) {
    while (s.sd->process(bus, nullptr) > 0) {
    }
    pollfd fds[2] = {{0, POLLIN, 0}, {s.sd->get_fd(bus), static_cast<short>(s.sd->get_events(bus)), 0}};
    if (poll(fds, 2, 100) < 0) break;
    if (fds[1].revents & (POLLHUP | POLLERR)) break;
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    char buf[256];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    input.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = input.find('\n')) != std::string::npos; input.erase(0, nl + 1)) {
      std::printf("%s\n", Command(s, bus, input.substr(0, nl).c_str()).c_str());
      std::fflush(stdout);
    }
  }
  s.sd->slot_unref(filter);
  s.sd->flush_close_unref(bus);
  return 0;
}
