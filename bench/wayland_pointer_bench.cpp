// The compositor's pointer under headless KWin: the delay from a move of
// KWin's pointer (from rest) to the pupils showing it, and the CPU of KWin,
// the session's dbus-daemon and the program over `seconds` of motion at 20
// moves a second, with the source and without (the X server's pointer).
// Run by bench/wayland_pointer.sh.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "wayland_checks.h"
#include "wayland_session.h"
#include "x11_harness.h"

namespace {

using core::Point;
using Clock = std::chrono::steady_clock;

class Bench : public waylandtest::SharedSession<waylandtest::KWinSession> {
 public:
  using SessionTest::x_;
  void TestBody() override {}
  pid_t SessionPid() const { return session_->Pid(); }
  bool Up(const std::string& dir) {
    session_ = new waylandtest::KWinSession(dir);
    if (!session_->Ok()) return false;
    Attach(session_->Display(), session_->Env());
    return x_ && x_->Ok();
  }
  void Down() {
    x_.reset();  // before its server goes
    TearDownTestSuite();
  }

  // Milliseconds from each move (from rest) to the pupils showing it.
  std::vector<double> Delays(Window eyes, int count) {
    std::vector<double> ms;
    const Point places[] = {{20, 20}, {1000, 740}, {1000, 30}, {30, 740}};
    for (int i = 0; i < count; ++i) {
      const Point at = places[i % 4];
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // at rest: the script's timer has run out
      const auto start = Clock::now();
      if (!Move(at)) continue;
      if (!x11test::WaitFor([&] { return waylandtest::PupilsShow(*x_, eyes, at); }, 2000)) continue;
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
  }

  // CPU seconds of each process over `seconds` of motion at 20 moves a
  // second, round `centre` at `radius`.
  std::map<std::string, double> Cpu(const std::map<std::string, pid_t>& pids, int seconds, Point centre, int radius) {
    std::map<std::string, double> before;
    for (const auto& [name, pid] : pids) before[name] = waylandtest::CpuSeconds(pid);
    const auto start = Clock::now();
    for (int i = 0; i < seconds * 20; ++i) {
      const double a = i * 6.2831853 / 100;
      Move({centre.x + static_cast<int>(radius * std::cos(a)), centre.y + static_cast<int>(radius * std::sin(a))});
      std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * (i + 1)));
    }
    std::map<std::string, double> used;
    for (const auto& [name, pid] : pids) used[name] = waylandtest::CpuSeconds(pid) - before[name];
    return used;
  }

  std::unique_ptr<x11test::Program> Run(const std::string& desktop) { return Start(desktop); }
  Window EyesOf(const x11test::Program& p) { return Eyes(p); }
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  x11test::ScratchDir dir;
  Bench bench;
  if (!bench.Up(dir.Path())) {
    std::fprintf(stderr, "wayland bench: headless KWin did not start\n");
    return 1;
  }
  // Only the session this bench started: others may run on the machine.
  const pid_t root = bench.SessionPid();
  const pid_t kwin = waylandtest::DescendantNamed(root, "kwin_wayland");
  const pid_t bus = waylandtest::DescendantNamed(root, "dbus-daemon");
  for (const std::string desktop : {"KDE", ""}) {
    auto p = bench.Run(desktop);
    const Window eyes = bench.EyesOf(*p);
    if (!eyes) {
      std::fprintf(stderr, "wayland bench: no eyes\n");
      return 1;
    }
    const char* label = desktop.empty() ? "without the source" : "with the source";
    if (!desktop.empty()) {
      const std::vector<double> ms = bench.Delays(eyes, 40);
      std::printf("move to pupils, %s: median %.1f ms, 95th percentile %.1f ms (%zu of 40 moves shown)\n", label,
                  Percentile(ms, 0.5), Percentile(ms, 0.95), ms.size());
    }
    // Round the desktop, where only the compositor sees the pointer, and
    // round the left eye, where XWayland sees it too and the eyes are
    // redrawn either way: there the difference is the source's own cost.
    const Point origin = bench.x_->Position(eyes);
    const struct {
      const char* where;
      Point centre;
      int radius;
    } motions[] = {{"round the desktop", {512, 384}, 330}, {"round the left eye", {origin.x + 37, origin.y + 50}, 15}};
    for (const auto& m : motions) {
      const auto used = bench.Cpu({{"kwin", kwin}, {"dbus-daemon", bus}, {"voggle", p->Pid()}}, seconds, m.centre,
                                  m.radius);
      std::printf("CPU over %d s at 20 moves/s %s, %s:", seconds, m.where, label);
      for (const auto& [name, s] : used) std::printf("  %s %.2f s (%.1f%%)", name.c_str(), s, 100 * s / seconds);
      std::printf("\n");
    }
    p->Signal(SIGTERM);
    p->Wait();
  }
  bench.Down();
  return 0;
}
