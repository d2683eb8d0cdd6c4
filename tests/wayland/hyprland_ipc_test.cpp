// Hyprland's IPC as the program reads it, and its pointer source against a
// socket of the test's own that answers one request a connection, as
// Hyprland does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/compositors/hyprland/hyprland_ipc.h"
#include "platform/compositors/hyprland/hyprland_pointer.h"
#include "platform/compositors/hyprland/hyprland_source.h"
#include "x11_harness.h"

namespace platform::compositors::hyprland {
namespace {

using core::Point;

constexpr int kWaitMs = 5000;
// The tests play the compositor: its sockets are this process's.
const std::optional<ipc::Peer> kSelf = ipc::Peer{getpid(), geteuid()};

TEST(HyprlandIpc, TheSocketIsTheInstancesOwnAndNoOther) {
  const struct {
    const char* runtime;
    const char* signature;
    std::optional<std::string> path;
  } cases[] = {
      {"/run/user/1000", "abc_123_456", std::string("/run/user/1000/hypr/abc_123_456/.socket.sock")},
      {"/run/user/1000", "../../tmp/x", std::nullopt},
      {"/run/user/1000", "..", std::nullopt},
      {"/run/user/1000", ".", std::nullopt},
      {"/run/user/1000", "", std::nullopt},
      {"/run/user/1000", nullptr, std::nullopt},
      {"relative", "abc", std::nullopt},
      {nullptr, "abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SocketPath(c.runtime, c.signature), c.path) << (c.signature ? c.signature : "(unset)");
  }
}

TEST(HyprlandIpc, TheCursorsPlaceIsRead) {
  const struct {
    const char* json;
    std::optional<Point> where;
  } cases[] = {
      {R"({"x": 300, "y": 200})", Point{300, 200}},
      {R"( {"y":-20,"x":1920.5} )", Point{1920, -20}},
      {R"({"x": 1, "y": 2, "z": [3]})", Point{1, 2}},
      {R"({"x": 1})", std::nullopt},
      {R"({"x": "1", "y": 2})", std::nullopt},
      {R"({"x": 1e300, "y": 2})", std::nullopt},
      {"300, 200", std::nullopt},  // the plain reply, which the program does not ask for
      {"unknown request", std::nullopt},
      {R"({"x": 1, "y": 2} more)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCursorPos(c.json), c.where) << c.json;
}

TEST(HyprlandIpc, TheProgramsWindowIsFoundByItsProcessAndClass) {
  // As Hyprland 0.57 lists it: its workspace has an "address" of its own.
  const std::string eyes =
      R"({"address": "0x55d0c0ffee", "mapped": true, "workspace": {"id": 1, "address": "1"}, "class": "Voggle", )"
      R"("pid": 42, "xwayland": true, "pinned": false})";
  const struct {
    std::string clients;
    std::optional<std::string> address;
    bool pinned;
  } cases[] = {
      {"[" + eyes + "]", std::string("0x55d0c0ffee"), false},
      {R"([{"address": "0x1", "class": "foot", "pid": 7, "xwayland": false, "at": [0, 0]}, )" + eyes + "]",
       std::string("0x55d0c0ffee"), false},
      {R"([{"address": "0xa", "class": "Voggle", "pid": 42, "xwayland": true, "pinned": true}])", std::string("0xa"),
       true},
      {R"([{"address": "0x2", "class": "Voggle", "pid": 43, "xwayland": true}])", std::nullopt, false},   // another's
      {R"([{"address": "0x3", "class": "voggle", "pid": 42, "xwayland": true}])", std::nullopt, false},   // not its class
      {R"([{"address": "0x4", "class": "Voggle", "pid": 42, "xwayland": false}])", std::nullopt, false},  // native
      {R"([{"address": "0x5", "class": "Voggle", "pid": 42, "xwayland": true, "mapped": false}])", std::nullopt, false},
      {R"x([{"address": "0x6\"})", "class": "Voggle", "pid": 42, "xwayland": true}])x", std::nullopt, false},
      {"[]", std::nullopt, false},
      {"[" + eyes, std::nullopt, false},
      {"not json", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::optional<Client> found = FindClient(c.clients, 42);
    EXPECT_EQ(found ? std::optional<std::string>(found->address) : std::nullopt, c.address) << c.clients;
    if (found) {
      EXPECT_EQ(found->pinned, c.pinned) << c.clients;
    }
  }
}

TEST(HyprlandIpc, TheLayoutsPlacesArePutOnTheXScreenThroughTheOutputsMonitors) {
  const std::optional<std::vector<LayoutMonitor>> layout = ParseMonitors(
      R"([{"id": 0, "name": "Virtual-1", "x": 0, "y": 0, "width": 1280, "height": 800, "scale": 1.0, "transform": 0},)"
      R"( {"id": 1, "name": "Virtual-2", "x": -640, "y": 0, "width": 1280, "height": 800, "scale": 2.0,)"
      R"( "transform": 1, "activeWorkspace": {"id": 2, "name": "2"}}])");
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->size(), 2u);
  // Xwayland places the second right of the first, however the layout has it.
  const std::vector<NamedMonitor> x = {{"Virtual-1", {0, 0, 1280, 800}}, {"Virtual-2", {1280, 0, 1480, 640}}};
  const struct {
    Point layout;
    std::optional<Point> on_x;
  } cases[] = {
      {{0, 0}, Point{0, 0}},
      {{1279, 799}, Point{1279, 799}},
      {{-640, 0}, Point{1280, 0}},    // turned: 400 wide and 640 high in the layout
      {{-241, 639}, Point{1479, 639}},
      {{-240, 0}, std::nullopt},       // past its width
      {{1280, 0}, std::nullopt},
      {{0, -1}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LayoutToX(c.layout, *layout, x), c.on_x) << c.layout.x << "," << c.layout.y;
  }
  EXPECT_EQ(LayoutToX({10, 10}, *layout, {}), std::nullopt) << "no monitor of that name on the X screen";
  EXPECT_FALSE(ParseMonitors("[{\"name\": \"x\"}"));
}

TEST(HyprlandIpc, TheWindowsCommandsNameItsAddressAndNothingElse) {
  const std::vector<std::string> commands = UndecorateCommands("0x55d0c0ffee");
  ASSERT_EQ(commands.size(), 5u);
  for (const char* prop : {"border_size", "rounding", "no_shadow", "no_dim", "no_blur"}) {
    EXPECT_NE(std::find_if(commands.begin(), commands.end(),
                           [&](const std::string& c) { return c.find(std::string("prop=\"") + prop) != std::string::npos; }),
              commands.end())
        << prop;
  }
  for (const std::string& c : commands) {
    EXPECT_EQ(c.rfind("dispatch hl.dsp.window.set_prop({", 0), 0u) << c;
    EXPECT_NE(c.find("window=\"address:0x55d0c0ffee\"})"), std::string::npos) << c;
  }
  EXPECT_EQ(PinCommand("0x1"), "dispatch hl.dsp.window.pin({window=\"address:0x1\"})");
}

// Plays Hyprland's side, one output at the origin: each connection that asks
// for the cursor gets the next reply and is closed; after the last the
// socket is gone. One that asks for the outputs gets them.
class FakeHyprland {
 public:
  FakeHyprland(const std::string& dir, std::vector<std::string> replies)
      : path_(dir + "/.socket.sock"), replies_(std::move(replies)) {
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ok_ = listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          listen(listen_, 4) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeHyprland() {
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Requests() {
    if (thread_.joinable()) thread_.join();
    return requests_;
  }

 private:
  void Serve() {
    // The believing connection comes first, and asks nothing.
    for (size_t served = 0; served <= replies_.size();) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, kWaitMs) <= 0) break;
      const int c = accept(listen_, nullptr, nullptr);
      if (c < 0) break;
      char buf[256];
      pollfd q{c, POLLIN, 0};
      const ssize_t n = poll(&q, 1, kWaitMs) > 0 ? read(c, buf, sizeof buf) : -1;
      if (n > 0) {
        const std::string request(buf, static_cast<size_t>(n));
        const bool monitors = request == kMonitorsRequest;
        if (!monitors) requests_.push_back(request);
        const std::string& reply = monitors ? kMonitors : replies_[served++];
        [[maybe_unused]] const ssize_t w = send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      close(c);
      if (n == 0 && served == 0) continue;  // the believing one
      if (served == replies_.size()) break;
    }
    close(listen_);
    listen_ = -1;
    unlink(path_.c_str());
  }

  const std::string kMonitors =
      R"([{"name": "HEADLESS-1", "x": 0, "y": 0, "width": 1024, "height": 768, "scale": 1.0, "transform": 0}])";
  std::string path_;
  std::vector<std::string> replies_;
  std::vector<std::string> requests_;
  int listen_ = -1;
  bool ok_ = false;
  std::thread thread_;
};

// Dispatches what comes until the question is answered (the reply and the
// close may come in two wake-ups); false where the source is gone.
// Xwayland's monitor of the fake's output.
std::vector<NamedMonitor> XMonitors() { return {{"HEADLESS-1", {0, 0, 1024, 768}}}; }

bool Answered(HyprlandPointer& p) {
  for (;;) {
    PollList polls;
    p.AddPolls(polls);
    if (polls.Count() == 0) return true;
    std::vector<pollfd> fds(polls.Fds(), polls.Fds() + polls.Count());
    if (poll(fds.data(), fds.size(), kWaitMs) <= 0) return false;
    if (!p.Dispatch()) return false;
  }
}

TEST(HyprlandSource, TheCursorIsAskedForAtEachTickOneConnectionAQuestion) {
  x11test::ScratchDir dir;
  FakeHyprland hyprland(dir.Path(), {R"({"x": 10, "y": 20})", R"({"x": 10, "y": 20})", R"({"x": -5, "y": 7})",
                                       R"({"x": 500, "y": 7})"});
  ASSERT_TRUE(hyprland.Ok());
  std::unique_ptr<HyprlandPointer> p = HyprlandPointer::Open(hyprland.Path(), kSelf, XMonitors);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Answered(), HyprlandPointer::Verdict::kPending) << "nothing is waited for";
  ASSERT_TRUE(Answered(*p));
  EXPECT_EQ(p->Answered(), HyprlandPointer::Verdict::kServes);
  EXPECT_EQ(p->Position(), (Point{10, 20}));
  const struct {
    Point want;
    uint64_t new_moves;
  } ticks[] = {{{10, 20}, 0}, {{10, 20}, 0} /* off every output: the last place stays */, {{500, 7}, 1}};
  uint64_t moves = p->Moves();
  for (const auto& t : ticks) {
    EXPECT_TRUE(p->AskPosition());
    EXPECT_TRUE(p->AskPosition()) << "a second asking waits for the first answer";
    ASSERT_TRUE(Answered(*p));
    EXPECT_EQ(p->Position(), t.want);
    EXPECT_EQ(p->Moves() - moves, t.new_moves);
    moves = p->Moves();
  }
  EXPECT_EQ(hyprland.Requests(), (std::vector<std::string>(4, kCursorRequest)));
  // The socket is gone: a few refusals, and the source with it.
  for (int i = 0; i < HyprlandPointer::kRefusals; ++i) EXPECT_TRUE(p->AskPosition());
  EXPECT_EQ(p->TimeoutMs(), std::optional<uint64_t>(0));
  EXPECT_FALSE(p->Dispatch());
}

TEST(HyprlandSource, AnAnswerThatIsNoPlaceRefusesIt) {
  x11test::ScratchDir dir;
  FakeHyprland hyprland(dir.Path(), {"unknown request"});
  ASSERT_TRUE(hyprland.Ok());
  std::unique_ptr<HyprlandPointer> p = HyprlandPointer::Open(hyprland.Path(), kSelf, XMonitors);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(Answered(*p));
  EXPECT_EQ(p->Answered(), HyprlandPointer::Verdict::kRefuses);
}

TEST(HyprlandSource, ASocketOfAnotherProcessIsNotBelieved) {
  x11test::ScratchDir dir;
  FakeHyprland hyprland(dir.Path(), {R"({"x": 1, "y": 2})"});
  ASSERT_TRUE(hyprland.Ok());
  EXPECT_EQ(HyprlandPointer::Open(hyprland.Path(), ipc::Peer{getppid(), geteuid()}, XMonitors), nullptr);
  EXPECT_EQ(HyprlandPointer::Open(hyprland.Path(), std::nullopt, XMonitors), nullptr);
  // Let the fake go: it serves its one reply.
  EXPECT_NE(HyprlandPointer::Open(hyprland.Path(), kSelf, XMonitors), nullptr);
}

}  // namespace
}  // namespace platform::compositors::hyprland

namespace platform::compositors::hyprland {
namespace {

// A source that says what the test tells it to; a polled one counts its askings.
class PlayedSource final : public PointerSource {
 public:
  explicit PlayedSource(bool polled) : polled_(polled) {}
  void Say(Point at) {
    position_ = at;
    ++moves_;
  }
  int asked = 0;
  bool gone = false;
  void AddPolls(PollList&) const override {}
  std::optional<uint64_t> TimeoutMs() const override { return std::nullopt; }
  bool Dispatch() override { return !gone; }
  std::optional<Point> Position() const override { return position_; }
  uint64_t Moves() const override { return moves_; }
  bool AskPosition() override {
    if (!polled_) return false;
    ++asked;
    return true;
  }
  void ConfirmPosition() override { position_.reset(); }

 private:
  bool polled_;
  std::optional<Point> position_;
  uint64_t moves_ = 0;
};

// The cursor sessions serve while they speak; where the X server sees the
// pointer move and they said nothing, the IPC is asked at each tick until
// they speak again; where they go, the IPC serves for good.
TEST(HyprlandSource, TheIpcServesWhileTheCursorSessionsSayNothing) {
  auto sessions_owned = std::make_unique<PlayedSource>(false);
  auto ipc_owned = std::make_unique<PlayedSource>(true);
  PlayedSource& sessions = *sessions_owned;
  PlayedSource& ipc = *ipc_owned;
  HyprlandSource source(std::move(sessions_owned), std::move(ipc_owned));
  uint64_t moves = source.Moves();
  const auto moved = [&] {
    const bool m = source.Moves() != moves;
    moves = source.Moves();
    return m;
  };
  ipc.Say({1, 1});
  sessions.Say({10, 20});
  source.Dispatch();
  EXPECT_EQ(source.Position(), (Point{10, 20}));
  EXPECT_TRUE(moved());
  EXPECT_FALSE(source.AskPosition()) << "the sessions say themselves when it moves";
  EXPECT_EQ(ipc.asked, 0);

  // A cursor they do not report: X saw motion, they said nothing.
  source.ConfirmPosition();
  EXPECT_TRUE(moved());
  EXPECT_TRUE(source.AskPosition());
  ipc.Say({30, 40});
  source.Dispatch();
  EXPECT_EQ(source.Position(), (Point{30, 40}));
  EXPECT_TRUE(moved());
  sessions.Say({31, 41});
  source.Dispatch();
  EXPECT_EQ(source.Position(), (Point{31, 41})) << "the sessions speak again, and serve";
  EXPECT_TRUE(moved());
  EXPECT_FALSE(source.AskPosition());

  sessions.gone = true;
  source.Dispatch();
  EXPECT_TRUE(moved());
  EXPECT_TRUE(source.AskPosition()) << "without sessions the IPC serves";
  EXPECT_EQ(source.Position(), (Point{30, 40}));
  ipc.gone = true;
  EXPECT_FALSE(source.Dispatch());
}

TEST(HyprlandSource, WithoutCursorSessionsTheIpcServesFromTheStart) {
  auto ipc_owned = std::make_unique<PlayedSource>(true);
  PlayedSource& ipc = *ipc_owned;
  HyprlandSource source(nullptr, std::move(ipc_owned));
  ipc.Say({5, 6});
  source.Dispatch();
  EXPECT_EQ(source.Position(), (Point{5, 6}));
  EXPECT_TRUE(source.AskPosition());
  EXPECT_EQ(ipc.asked, 1);
}

}  // namespace
}  // namespace platform::compositors::hyprland
