// What sway's cursor sessions cost the eyes: the program's CPU and its
// wake-ups (voluntary context switches) over `seconds` of motion at 50 moves
// a second over a foot window, of a still pointer over foot while foot
// redraws (wlroots sends a hotspot at every output commit), and of a still
// pointer over a still foot. Run by bench/cursor_session.sh in a root whose
// sway offers cursor sessions.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "wayland_checks.h"
#include "wlr_session.h"
#include "x11_harness.h"

namespace {

using core::Point;
using Clock = std::chrono::steady_clock;

long WakeUps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  }
  return 0;
}

class Bench : public waylandtest::SessionTest {
 public:
  void TestBody() override {}
  bool Up(const std::string& dir, const std::vector<std::string>& foot) {
    session_ = std::make_unique<waylandtest::WlrSession>(dir, waylandtest::WlrSession::Options{});
    if (!session_->Ok() || !session_->StartFoot(foot)) return false;
    Attach(session_->Display(), session_->Env());
    return x_ && x_->Ok();
  }
  void Down() {
    x_.reset();
    session_.reset();
  }
  bool Move(Point at) override { return session_->MovePointer(at.x, at.y); }
  std::unique_ptr<x11test::Program> Run() { return Start("sway"); }
  Window EyesOf(const x11test::Program& p) { return Eyes(p); }
  bool Sessions() { return session_->CursorSessions(); }

  // Over `seconds`, moving round (200, 600) at 50 moves a second or still there.
  void Measure(const char* what, pid_t pid, int seconds, bool moving) {
    Move({200, 600});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu = waylandtest::CpuSeconds(pid);
    const long wakes = WakeUps(pid);
    const auto start = Clock::now();
    for (int i = 0; i < seconds * 50; ++i) {
      if (moving) {
        const double a = i * 6.2831853 / 100;
        Move({200 + static_cast<int>(150 * std::cos(a)), 600 + static_cast<int>(100 * std::sin(a))});
      }
      std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (i + 1)));
    }
    const double used = waylandtest::CpuSeconds(pid) - cpu;
    std::printf("%s over %d s: CPU %.3f s (%.2f%%), %ld wake-ups (%.1f a second)\n", what, seconds, used,
                100 * used / seconds, WakeUps(pid) - wakes, static_cast<double>(WakeUps(pid) - wakes) / seconds);
  }

 private:
  std::unique_ptr<waylandtest::WlrSession> session_;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const struct {
    const char* label;
    std::vector<std::string> foot;
    bool moving;
  } runs[] = {
      {"motion at 50 moves a second over foot", {}, true},
      {"a still pointer over foot redrawing 50 times a second", {"sh", "-c", "while :; do date +%N; sleep 0.02; done"},
       false},
      {"a still pointer over a still foot", {}, false},
  };
  for (const auto& r : runs) {
    x11test::ScratchDir dir;
    Bench bench;
    if (!bench.Up(dir.Path(), r.foot)) {
      std::fprintf(stderr, "cursor session bench: headless sway did not start\n");
      return 1;
    }
    auto p = bench.Run();
    if (!bench.EyesOf(*p) || !bench.Sessions()) {
      std::fprintf(stderr, "cursor session bench: no eyes, or sway offers no cursor session\n");
      return 1;
    }
    bench.Measure(r.label, p->Pid(), seconds, r.moving);
    p->Signal(SIGTERM);
    p->Wait();
    bench.Down();
  }
  return 0;
}
