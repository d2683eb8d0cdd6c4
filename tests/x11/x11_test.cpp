#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "app/voggle.h"
#include "platform/headless/headless_platform.h"
#include "platform/pixel_surface.h"
#include "platform/x11/x11_surface.h"
#include "support/store_lock.h"
#include "x11_harness.h"
#include "x11_in_memory.h"

// After gtest: Xlib defines None.
#include <X11/extensions/XRes.h>

namespace x11test {
namespace {

namespace fs = std::filesystem;
using core::Point;

// The pupils of the eyes at (0, 0), where these tests place them.
bool PupilsShow(const XServer& x, Window eyes, Point at) { return x11test::PupilsShow(x, eyes, at, Point{0, 0}); }

// The program's own counts, written at its end with VOGGLE_STATS set.
struct Counts {
  long ticks = 0, queries = 0, waits = 0;
};
std::optional<Counts> CountsOf(const std::string& stats) {
  std::smatch m;
  if (!std::regex_search(stats, m, std::regex("([0-9]+) ticks, ([0-9]+) pointer queries.* ([0-9]+) waits"))) {
    return std::nullopt;
  }
  return Counts{std::stol(m[1]), std::stol(m[2]), std::stol(m[3])};
}

class X11 : public ::testing::Test {
 protected:
  explicit X11(const char* window_manager = nullptr) : x_(window_manager) {}
  void SetUp() override {
    ASSERT_TRUE(x_.Ok()) << "no X server";
    char tmpl[] = "/tmp/voggle-x11-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    registry_ = dir_ + "/system.reg";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The eyes window, once it is mapped.
  Window Eyes() {
    Window w = 0;
    EXPECT_TRUE(WaitFor([&] { return (w = x_.Find("voggle")) != 0; })) << "no eyes window";
    return w;
  }
  // The report box, once it is mapped and has the keyboard focus, so that a
  // key pressed next reaches it.
  Window Box() {
    Window w = 0;
    EXPECT_TRUE(WaitFor([&] { return (w = x_.Find("voggle-report")) != 0; })) << "no report box";
    EXPECT_TRUE(WaitFor([&] { return x_.Focus() == w; })) << "the box did not take the focus";
    return w;
  }
  // Closes the eyes the way a window manager would, and gives the exit code.
  int CloseEyes(Program& p, Window eyes) {
    x_.SendDelete(eyes);
    return p.Wait().value_or(-1);
  }
  // A file-size limit stands for a full disk: the program's writes fail.
  static void LimitFileSize(const Program& p, bool limited) {
    rlimit now{};
    ASSERT_EQ(prlimit(p.Pid(), RLIMIT_FSIZE, nullptr, &now), 0);
    const rlimit want{limited ? 1 : now.rlim_max, now.rlim_max};
    ASSERT_EQ(prlimit(p.Pid(), RLIMIT_FSIZE, &want, nullptr), 0);
  }
  void StoreFile(const std::string& values) {
    WriteFile(registry_, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvadrin\\Voggle]\n" +
                             values);
  }

  XServer x_;
  std::string dir_, registry_;
};

TEST_F(X11, NothingStoredOpensAtTheDesignPosition) {
  Program p(x_, registry_, {});
  const Window eyes = Eyes();
  EXPECT_EQ(x_.Position(eyes), (Point{1, 208}));
  EXPECT_EQ(x_.Size(eyes), (Point{150, 100}));
  EXPECT_EQ(x_.Property(eyes, "WM_NAME"), "Voggle");
  const auto state = x_.AtomList(eyes, "_NET_WM_STATE");
  for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_NE(std::find(state.begin(), state.end(), s), state.end()) << s;
  }
  EXPECT_EQ(x_.AtomList(eyes, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

TEST_F(X11, EyeSizesSetTheClientArea) {
  Program p(x_, registry_, {"-width", "100", "-height", "60"});
  const Window eyes = Eyes();
  EXPECT_EQ(x_.Size(eyes), (Point{200, 60}));
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

// The X11 window agrees with the in-memory platform, given the same frame (none).
TEST_F(X11, ShapeAndPixelsMatchTheInMemoryPlatform) {
  const std::vector<std::string> args{"-x", "300", "-y", "200", "-width", "40", "-height", "60", "-fg",
                                      "0000FF", "-outline", "FF0000"};
  Program p(x_, registry_, args);
  const Window eyes = Eyes();
  for (const Point pointer : {Point{1200, 900}, Point{10, 10}, Point{330, 250}}) {
    SCOPED_TRACE(std::to_string(pointer.x) + "," + std::to_string(pointer.y));
    const Seen expected = InMemory(args, 96, pointer);
    const std::vector<uint32_t>& want = expected.pixels;
    const std::vector<std::vector<bool>>& want_mask = expected.mask;

    const auto mask = x_.ShapeMask(eyes);
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(*mask, want_mask);
    x_.MovePointer(pointer.x, pointer.y);
    std::vector<uint32_t> seen;
    auto matches = [&] {
      seen = x_.Pixels(eyes);
      if (seen.size() != want.size()) return false;
      for (size_t i = 0; i < seen.size(); ++i) {
        if (want_mask[i / 80][i % 80] && seen[i] != want[i]) return false;
      }
      return true;
    };
    EXPECT_TRUE(WaitFor(matches)) << "the window's pixels never matched the picture";
  }
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

TEST_F(X11, CloseStoresTopAndLeftAndTheNextStartComesBack) {
  {
    Program p(x_, registry_, {"-x", "300", "-y", "150"});
    EXPECT_EQ(CloseEyes(p, Eyes()), 0);
  }
  const std::string stored = ReadFile(registry_);
  EXPECT_NE(stored.find("\"Version\"=hex:9a,99,99,99,99,99,f1,3f"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"x\"=dword:00000096"), std::string::npos) << stored;  // top 150
  EXPECT_NE(stored.find("\"y\"=dword:0000012c"), std::string::npos) << stored;  // left 300
  {
    Program p(x_, registry_, {});
    const Window eyes = Eyes();
    EXPECT_EQ(x_.Position(eyes), (Point{300, 150}));
    EXPECT_EQ(CloseEyes(p, eyes), 0);
  }
  {
    Program p(x_, registry_, {"-x", "5", "-y", "6"});
    const Window eyes = Eyes();
    EXPECT_EQ(x_.Position(eyes), (Point{5, 6}));
    EXPECT_EQ(CloseEyes(p, eyes), 0);
  }
}

// Two copies share the one key: the copy closed last leaves its position.
TEST_F(X11, TwoCopiesTheOneClosedLastWins) {
  Program first(x_, registry_, {"-x", "10", "-y", "20"});
  Program second(x_, registry_, {"-x", "30", "-y", "40"});
  Window a = 0, b = 0;
  ASSERT_TRUE(WaitFor([&] { return (a = x_.FindOf(first.Pid(), "voggle")) && (b = x_.FindOf(second.Pid(), "voggle")); }));
  EXPECT_EQ(CloseEyes(second, b), 0);
  EXPECT_NE(ReadFile(registry_).find("\"x\"=dword:00000028"), std::string::npos);  // top 40
  EXPECT_EQ(CloseEyes(first, a), 0);
  const std::string stored = ReadFile(registry_);
  EXPECT_NE(stored.find("\"x\"=dword:00000014"), std::string::npos) << stored;  // top 20
  EXPECT_NE(stored.find("\"y\"=dword:0000000a"), std::string::npos) << stored;  // left 10
}

TEST_F(X11, PressAndDragMovesTheEyes) {
  Program p(x_, registry_, {"-x", "100", "-y", "100"});
  const Window eyes = Eyes();
  x_.MovePointer(175, 150);  // the middle of the eyes
  x_.Button(3, true);        // any button will do
  x_.MovePointer(200, 170);
  x_.MovePointer(235, 190);
  EXPECT_TRUE(WaitFor([&] { return x_.Position(eyes) == Point{160, 140}; })) << x_.Position(eyes).x;
  // Another button pressed and let go on the way: the drag goes on.
  x_.Button(1, true);
  x_.Button(1, false);
  x_.MovePointer(255, 210);
  EXPECT_TRUE(WaitFor([&] { return x_.Position(eyes) == Point{180, 160}; })) << x_.Position(eyes).x;
  x_.Button(3, false);
  const std::optional<Point> rest = x_.RestingPosition(eyes);
  x_.MovePointer(100, 100);  // after the release the eyes stay
  EXPECT_FALSE(WaitFor([&] { return x_.Position(eyes) != rest; }, 300)) << "the eyes followed after the release";
  EXPECT_EQ(CloseEyes(p, eyes), 0);
  EXPECT_NE(ReadFile(registry_).find("\"x\"=dword:000000a0"), std::string::npos);
}

// While a report is open the eyes take no press: a drag begun on them
// leaves them where they are. Once the report is answered a drag moves them.
TEST_F(X11, PressOnTheEyesWhileAReportIsOpenMovesNothing) {
  Program p(x_, registry_, {"-x", "100", "-y", "100"});
  const Window eyes = Eyes();
  LimitFileSize(p, true);
  x_.SendDelete(eyes);  // whose save fails: a report
  const Window box = Box();
  const Point box_at = x_.Position(box), box_size = x_.Size(box);
  ASSERT_FALSE(box_at.x < 250 && box_at.y < 200 && box_at.x + box_size.x > 100 && box_at.y + box_size.y > 100)
      << "the report covers the eyes";
  auto drag = [&](Point from, Point by) {
    x_.MovePointer(from.x, from.y);
    x_.Button(1, true);
    for (int i = 1; i <= 4; ++i) x_.MovePointer(from.x + by.x * i / 4, from.y + by.y * i / 4);
  };
  drag({175, 150}, {60, 40});
  EXPECT_FALSE(WaitFor([&] { return x_.Position(eyes) != Point{100, 100}; }, 600))
      << "the eyes followed a drag under the report";
  x_.Button(1, false);
  LimitFileSize(p, false);
  x_.Key("Return");
  ASSERT_TRUE(WaitFor([&] { return x_.Find("voggle-report", false) == 0; }));
  drag({175, 150}, {60, 40});
  EXPECT_TRUE(WaitFor([&] { return x_.Position(eyes) == Point{160, 140}; })) << x_.Position(eyes).x;
  x_.Button(1, false);
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

TEST_F(X11, PressInACornerIsNotTheEyes) {
  Program p(x_, registry_, {"-x", "100", "-y", "100"});
  const Window eyes = Eyes();
  x_.MovePointer(101, 101);
  x_.Button(1, true);
  x_.MovePointer(140, 140);
  x_.Button(1, false);
  x_.MovePointer(175, 150);
  x_.Button(1, true);  // a real press after it still works
  x_.Button(1, false);
  EXPECT_EQ(x_.Position(eyes), (Point{100, 100}));
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

TEST_F(X11, MalformedOptionShowsTheBoxBeforeTheEyes) {
  Program p(x_, registry_, {"-fg", "00FF00", "-x", "zz"});
  const Window box = Box();
  EXPECT_EQ(x_.Property(box, "WM_NAME"), "Voggle");
  EXPECT_EQ(x_.Property(box, "_VOGGLE_REPORT_TEXT"), "'zz' is not a valid integer value.");
  EXPECT_EQ(x_.Find("voggle"), 0u);  // the eyes wait for the report
  x_.Key("Return");
  const Window eyes = Eyes();
  EXPECT_EQ(x_.Find("voggle-report", false), 0u);
  EXPECT_EQ(x_.Size(eyes), (Point{255, 212}));
  EXPECT_FALSE(x_.ShapeMask(eyes).has_value());
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

// Is text drawn in the report box, right of its icon and above its OK button?
bool TextShows(const XServer& x, Window box) {
  const Point size = x.Size(box);
  const std::vector<uint32_t> pixels = x.Pixels(box);
  if (pixels.size() != static_cast<size_t>(size.x) * static_cast<size_t>(size.y)) return false;
  for (int row = 16; row < size.y - 44; ++row) {
    for (int column = 50; column < size.x - 16; ++column) {
      const uint32_t c = pixels[static_cast<size_t>(row) * static_cast<size_t>(size.x) + static_cast<size_t>(column)];
      if ((c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60) return true;
    }
  }
  return false;
}

// A report box fits the screen whatever its text: long words break, a text
// too long is cut, and OK is always on the screen. The text stays whole for
// tools. A word wider than 16 bits of pixels (the widest Latin letter, 4,000
// times) breaks and shows like any other.
TEST_F(X11, ReportBoxesFitTheScreen) {
  const std::string cases[] = {std::string(300, 'w'), std::string(2100, '\n'),
                               [] { std::string s; for (int i = 0; i < 700; ++i) s += "word "; return s; }(),
                               std::string(4000, 'W')};
  for (const std::string& value : cases) {
    SCOPED_TRACE(value.substr(0, 10));
    Program p(x_, registry_, {"-x", value});
    const Window box = Box();
    const Point at = x_.Position(box), size = x_.Size(box);
    EXPECT_LE(size.x, 1280 * 9 / 10);
    EXPECT_LE(size.y, 1024 * 9 / 10);
    EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + size.x <= 1280 && at.y + size.y <= 1024);
    EXPECT_TRUE(WaitFor([&] { return TextShows(x_, box); })) << "no text in the box";
    EXPECT_EQ(x_.Property(box, "_VOGGLE_REPORT_TEXT"), "'" + value + "' is not a valid integer value.");
    x_.Key("Return");
    EXPECT_EQ(CloseEyes(p, Eyes()), 0);
  }
}

// A long value is cut between characters: the report stays UTF-8.
TEST_F(X11, ALongValueIsCutBetweenCharacters) {
  std::string accents = "a";
  for (int i = 0; i < 3000; ++i) accents += "\xC3\xA9";
  Program p(x_, registry_, {"-x", accents});
  const Window box = Box();
  EXPECT_TRUE(x_.Property(box, "_VOGGLE_REPORT_TEXT") ==
              "'" + accents.substr(0, 4095) + "...' is not a valid integer value.")
      << "the report is not the value's first 2,048 characters in UTF-8";
  x_.Key("Return");
  EXPECT_EQ(CloseEyes(p, Eyes()), 0);
}

TEST_F(X11, StoredValueOfTheWrongTypeIsReported) {
  StoreFile("\"x\"=hex:01,00,00,00\n\"y\"=dword:00000005\n");
  Program p(x_, registry_, {});
  const Window box = Box();
  EXPECT_EQ(x_.Property(box, "_VOGGLE_REPORT_TEXT"), "Invalid data type for 'x'");
  x_.Key("Escape");
  const Window eyes = Eyes();
  EXPECT_EQ(x_.Position(eyes), (Point{1, 208}));
  EXPECT_EQ(CloseEyes(p, eyes), 0);
}

TEST_F(X11, UnwritableFileLoadsAndSavesNothingSilently) {
  StoreFile("\"x\"=dword:00000064\n\"y\"=dword:00000064\n");
  chmod(registry_.c_str(), 0444);
  const std::string before = ReadFile(registry_);
  Program p(x_, registry_, {"-x", "7"});
  const Window eyes = Eyes();
  EXPECT_EQ(x_.Position(eyes), (Point{7, 208}));
  EXPECT_EQ(x_.Find("voggle-report", false), 0u);
  EXPECT_EQ(CloseEyes(p, eyes), 0);
  EXPECT_EQ(ReadFile(registry_), before);
}

TEST_F(X11, DamagedFileIsKeptAside) {
  const std::string damaged = "Windows Registry Editor Version 5.00\n\ngarbage\n";
  WriteFile(registry_, damaged);
  Program p(x_, registry_, {});
  const Window eyes = Eyes();
  EXPECT_EQ(x_.Position(eyes), (Point{1, 208}));
  EXPECT_EQ(CloseEyes(p, eyes), 0);
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path().filename().string().rfind("system.reg.damaged-", 0) == 0) {
      ++aside;
      EXPECT_EQ(ReadFile(e.path().string()), damaged);
    }
  }
  EXPECT_EQ(aside, 1);
  EXPECT_NE(ReadFile(registry_).find("\"x\"=dword:000000d0"), std::string::npos);
}

// A close request or a signal while the creation report is open: the close
// runs once, the position is stored, and the box goes with the program.
TEST_F(X11, CloseWhileTheCreationReportIsOpenEndsTheProgram) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, 0}) {
    SCOPED_TRACE(sig ? strsignal(sig) : "WM_DELETE_WINDOW");
    StoreFile("\"x\"=\"100\"\n");
    Program p(x_, registry_, {});
    Box();
    if (sig) {
      p.Signal(sig);
    } else {
      Window eyes = 0;
      ASSERT_TRUE(WaitFor([&] { return (eyes = x_.Find("voggle", false)) != 0; }));
      x_.SendDelete(eyes);
    }
    EXPECT_EQ(p.Wait(), 0);
    // The design position: the report stopped the creation at its first step.
    EXPECT_NE(ReadFile(registry_).find("\"x\"=dword:000000d0"), std::string::npos) << ReadFile(registry_);
  }
}

// Writes that fail end nothing: standard error a pipe nobody reads, and a
// notice to write there (a damaged file kept aside).
TEST_F(X11, ClosedStandardErrorKillsNothing) {
  WriteFile(registry_, "Windows Registry Editor Version 5.00\n\nbroken\n");
  Program p(x_, registry_, {}, nullptr, Program::ErrorOutput::kClosedPipe);
  EXPECT_EQ(CloseEyes(p, Eyes()), 0);
  EXPECT_NE(ReadFile(registry_).find("\"x\"=dword:000000d0"), std::string::npos);
}

// Another client destroys the eyes: the program ends as on a lost connection.
TEST_F(X11, EyesDestroyedFromOutsideEndTheProgram) {
  Program p(x_, registry_, {});
  XDestroyWindow(x_.dpy(), Eyes());
  XSync(x_.dpy(), False);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_FALSE(fs::exists(registry_));
}

// A server that cannot share memory with the program (another IPC
// namespace): the attach fails, and the eyes reach the screen the plain way.
TEST(X11Servers, NoSharedMemoryFallsBackToPlainTransfers) {
  XServer x(XServer::Options{nullptr, 24, true});
  if (!x.Ok()) {
    std::printf("not run: a server in an IPC namespace of its own (unshare --ipc failed here)\n");
    return;
  }
  char tmpl[] = "/tmp/voggle-x11-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  Program p(x, std::string(tmpl) + "/system.reg", {"-x", "0", "-y", "0"});
  Window eyes = 0;
  ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; }));
  x.MovePointer(600, 600);
  // The white of the left eye, left of its pupil.
  EXPECT_TRUE(WaitFor([&] { return x.Pixel(eyes, 12, 50) == 0xFFFFFF; })) << std::hex << x.Pixel(eyes, 12, 50);
  x.SendDelete(eyes);
  EXPECT_EQ(p.Wait(), 0);
  fs::remove_all(tmpl);
}

// The ticks come only while the pointer moves, and a still pointer is asked
// about every 250 ms at most: raw motion says when it moves. A warp still
// shows within a quarter of a second.
TEST_F(X11, StillPointerCostsTheServerNoQueryAndTheProgramNoTick) {
  setenv("VOGGLE_STATS", "1", 1);
  Program p(x_, registry_, {"-x", "0", "-y", "0"});
  unsetenv("VOGGLE_STATS");
  const Window eyes = Eyes();
  const auto started = std::chrono::steady_clock::now();
  auto pupil_shows = [&](Point at) { return PupilsShow(x_, eyes, at); };
  x_.MovePointer(1200, 50);
  EXPECT_TRUE(WaitFor([&] { return pupil_shows({1200, 50}); })) << "the pupils did not follow the pointer";
  XWarpPointer(x_.dpy(), None, DefaultRootWindow(x_.dpy()), 0, 0, 0, 0, 10, 600);
  XSync(x_.dpy(), False);
  EXPECT_TRUE(WaitFor([&] { return pupil_shows({10, 600}); }, 2000)) << "a warp did not show";
  // Two seconds of a still pointer: 40 ticks if each tick came, a few if none did.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(CloseEyes(p, eyes), 0);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  const std::string stats = p.Stderr();
  const std::optional<Counts> counts = CountsOf(stats);
  ASSERT_TRUE(counts) << stats;
  const auto [ticks, queries, waits] = *counts;
  // Every 250 ms at most, give or take the two moves; a query or a tick
  // every 50 ms would be four times as many.
  EXPECT_LE(queries, ms.count() / 250 + 6) << stats << " in " << ms.count() << " ms";
  EXPECT_LE(ticks, ms.count() / 250 + 6) << stats << " in " << ms.count() << " ms";
  // And the loop sleeps in between: fewer wake-ups than a tick every 50 ms
  // would cost, where a wait cut short spins thousands of times a second.
  EXPECT_LE(waits, ms.count() / 50 + 20) << stats << " in " << ms.count() << " ms";
}

// The resource bases of a process's connections to the server.
std::vector<XID> ClientsOf(Display* dpy, pid_t pid) {
  XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  std::vector<XID> found;
  if (XResQueryClientIds(dpy, 1, &all, &count, &ids) != Success) return found;
  for (long i = 0; i < count; ++i) {
    const auto& [client, length, value] = ids[i];
    if (XResGetClientPid(&ids[i]) == pid) found.push_back(client.client);
  }
  XResClientIdsDestroy(count, ids);
  return found;
}

// However the server tells of motion, the eyes follow a pointer that moves
// and one that is warped, and the server is asked no more than it must be:
// raw motion says when the pointer moved, so a still pointer costs no tick
// and a question every 250 ms at most; without it, each tick asks.
TEST(X11Servers, PointerIsFollowedAndAskedForOnlyWhereTheServerCannotTell) {
  struct Case {
    const char* name;
    std::vector<const char*> program_without;  // what the program is told not to use
    bool still_is_quiet;   // no tick, and a question every 250 ms at most, while it is still
  };
  const Case cases[] = {
      {"raw motion", {}, true},
      {"no raw motion", {"VOGGLE_NO_RAW_MOTION"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XServer x;
    ASSERT_TRUE(x.Ok()) << "no X server";
    ScratchDir dir;
    x.MovePointer(640, 900);
    setenv("VOGGLE_STATS", "1", 1);
    for (const char* name : c.program_without) setenv(name, "1", 1);
    Program p(x, dir.Path() + "/system.reg", {"-x", "0", "-y", "0"});
    unsetenv("VOGGLE_STATS");
    for (const char* name : c.program_without) unsetenv(name);
    Window eyes = 0;
    ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; })) << "no eyes window";
    auto pupils_show = [&](Point at) { return PupilsShow(x, eyes, at); };
    ASSERT_TRUE(WaitFor([&] { return pupils_show({640, 900}); })) << "the pupils did not find the pointer";
    const auto started = std::chrono::steady_clock::now();
    // Two seconds of a hand's motion, 40 moves a second, ending far right.
    for (int i = 1; i <= 80; ++i) {
      x.MovePointer(640 + i * 7, 900 - i * 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(WaitFor([&] { return pupils_show({1200, 100}); })) << "the pupils did not follow the motion";
    const auto moved = std::chrono::steady_clock::now();
    XWarpPointer(x.dpy(), None, DefaultRootWindow(x.dpy()), 0, 0, 0, 0, 10, 600);
    XSync(x.dpy(), False);
    EXPECT_TRUE(WaitFor([&] { return pupils_show({10, 600}); }, 2000)) << "a warp did not show";
    std::this_thread::sleep_for(std::chrono::seconds(2));  // a still pointer
    x.SendDelete(eyes);
    ASSERT_EQ(p.Wait(), 0);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const long moving_ms = duration_cast<milliseconds>(moved - started).count();
    const long still_ms = duration_cast<milliseconds>(std::chrono::steady_clock::now() - moved).count();
    const std::string stats = p.Stderr();
    const std::optional<Counts> counts = CountsOf(stats);
    ASSERT_TRUE(counts) << stats;
    const auto [ticks, queries, waits] = *counts;
    const std::string seen = stats + " after " + std::to_string(moving_ms) + " ms moving and " +
                             std::to_string(still_ms) + " ms still";
    // A moving pointer is asked for at each tick either way.
    EXPECT_GE(queries, moving_ms / 50 / 2) << seen;
    if (c.still_is_quiet) {
      EXPECT_LE(ticks, moving_ms / 50 + 2 + still_ms / 250 + 6) << seen;
      EXPECT_LE(queries, moving_ms / 50 + 2 + still_ms / 250 + 6) << seen;
    } else {
      EXPECT_GE(ticks, (moving_ms + still_ms) / 50 / 2) << seen;
    }
    // Each move and each tick may wake the loop a few times at most:
    // a wait that ends early wakes it thousands of times a second.
    EXPECT_LE(waits, 3 * ((moving_ms + still_ms) / 50) + 20) << seen;
  }
}

// With the pointer on another X screen (two screens, no Xinerama) the pupils
// keep their last place, and the ticks rest as for a still pointer instead of
// asking at every one; back on the eyes' screen, they follow again.
TEST(X11Servers, PointerOnAnotherScreenLeavesThePupilsAndTheServerAlone) {
  XServer::Options two_screens;
  two_screens.second_screen = true;
  XServer x(two_screens);
  ASSERT_TRUE(x.Ok()) << "no X server";
  ASSERT_EQ(ScreenCount(x.dpy()), 2) << "no second screen";
  ScratchDir dir;
  setenv("VOGGLE_STATS", "1", 1);
  Program p(x, dir.Path() + "/system.reg", {"-x", "0", "-y", "0"});
  unsetenv("VOGGLE_STATS");
  Window eyes = 0;
  ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; })) << "no eyes window";
  x.MovePointer(1200, 50);
  ASSERT_TRUE(WaitFor([&] { return PupilsShow(x, eyes, {1200, 50}); })) << "the pupils did not follow";
  XWarpPointer(x.dpy(), None, RootWindow(x.dpy(), 1), 0, 0, 0, 0, 400, 500);
  XSync(x.dpy(), False);
  const auto away = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Read within a bound, not in one look: a repaint may be under way.
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(x, eyes, {1200, 50}); }, 1000))
      << "the pupils moved for a pointer on another screen";
  const long away_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - away).count();
  XWarpPointer(x.dpy(), None, RootWindow(x.dpy(), 0), 0, 0, 0, 0, 10, 600);
  XSync(x.dpy(), False);
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(x, eyes, {10, 600}); }, 2000)) << "the pupils did not come back";
  x.SendDelete(eyes);
  ASSERT_EQ(p.Wait(), 0);
  const std::optional<Counts> counts = CountsOf(p.Stderr());
  ASSERT_TRUE(counts) << p.Stderr();
  // A question every 250 ms at most while away, and a few around the moves;
  // every tick would be forty in two seconds.
  EXPECT_LE(counts->queries, away_ms / 250 + 12) << p.Stderr();
  EXPECT_LE(counts->ticks, away_ms / 250 + 12) << p.Stderr();
}

// The eyes need one connection to the server, whatever it offers.
TEST(X11Servers, TheEyesFollowOnOneConnection) {
  XServer x;
  ASSERT_TRUE(x.Ok()) << "no X server";
  ScratchDir dir;
  Program p(x, dir.Path() + "/system.reg", {"-x", "0", "-y", "0"});
  Window eyes = 0;
  ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; })) << "no eyes window";
  XWarpPointer(x.dpy(), None, DefaultRootWindow(x.dpy()), 0, 0, 0, 0, 1200, 50);
  XSync(x.dpy(), False);
  EXPECT_TRUE(WaitFor([&] { return PupilsShow(x, eyes, {1200, 50}); }, 2000)) << "the pupils did not follow";
  EXPECT_EQ(ClientsOf(x.dpy(), p.Pid()).size(), 1u);
  x.SendDelete(eyes);
  EXPECT_EQ(p.Wait(), 0);
}

// The window's image remembers what the window shows: a copy of the whole
// window sends only the rectangle that changed, and everything again once
// the window lost its content; a copy of part of it sends that part, which
// its caller copies because it changed. Row for row at 24 bits, pixel by
// pixel at 16; shared or not.
TEST(X11Surface, SendsOnlyWhatChangedAndAllAfterTheWindowLostIt) {
  struct Case {
    int depth;
    bool shared;
  } cases[] = {{24, true}, {24, false}, {16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + (c.shared ? ", shared memory" : ", plain"));
    XServer x(XServer::Options{nullptr, c.depth, false});
    if (!x.Ok()) {
      std::printf("not run: the copy at depth %d (no such Xvfb screen here)\n", c.depth);
      continue;
    }
    Display* dpy = x.dpy();
    const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 150, 100, 0, 0, 0);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    ASSERT_TRUE(WaitFor([&] { return x.Mapped(win); }));
    platform::x11::XErrors errors;
    platform::x11::Stats sent;
    {
      platform::x11::WindowSurface surface(dpy, win, c.shared, errors, sent,
                                         platform::x11::WindowVisual::For(dpy, DefaultScreen(dpy), false));
      surface.Resize({150, 100});
      const auto order = platform::x11::WindowSurface::OrderFor(DefaultVisual(dpy, DefaultScreen(dpy)));
      platform::PixelSurface picture({150, 100}, order.value_or(core::PixelOrder::kColorRef));
      const core::Rect all{0, 0, 150, 100};
      picture.FillRect(all, 0x00FF00);
      surface.CopyRect(all, picture, all);
      EXPECT_EQ(sent.pixels, 15000);
      surface.CopyRect(all, picture, all);
      EXPECT_EQ(sent.pixels, 15000) << "an unchanged picture was sent again";
      EXPECT_EQ(sent.copies, 1);

      // Two changes, the later rows' further left: one rectangle round both.
      picture.FillRect({40, 20, 45, 30}, 0x0000FF);
      picture.FillRect({10, 25, 12, 27}, 0xFF0000);
      surface.CopyRect(all, picture, all);
      EXPECT_EQ(sent.pixels, 15000 + 35 * 10) << "not the one rectangle round what changed";
      EXPECT_EQ(x.Pixel(win, 42, 25), 0x0000FFu);
      EXPECT_EQ(x.Pixel(win, 11, 26), 0xFF0000u);
      EXPECT_EQ(x.Pixel(win, 30, 22), 0x00FF00u);

      // A paint's fill after an exposure draws past the image: all is sent again.
      surface.FillRect({0, 0, 10, 10}, 0xFFFFFF);
      surface.CopyRect(all, picture, all);
      EXPECT_EQ(sent.pixels, 2 * 15000 + 350);
      EXPECT_EQ(x.Pixel(win, 5, 5), 0x00FF00u);

      picture.FillRect({60, 40, 64, 44}, 0xFF00FF);
      const core::Rect part{55, 35, 75, 55};
      surface.CopyRect(part, picture, part);
      EXPECT_EQ(sent.pixels, 2 * 15000 + 350 + 400);
      EXPECT_EQ(x.Pixel(win, 62, 42), 0xFF00FFu);
      EXPECT_EQ(x.Pixel(win, 56, 36), 0x00FF00u);

      // That part may have gone straight from the picture, past the image:
      // a copy of all must not take the image's old pixels there for what
      // the window shows.
      picture.FillRect({60, 40, 64, 44}, 0x00FF00);
      surface.CopyRect(all, picture, all);
      EXPECT_EQ(x.Pixel(win, 62, 42), 0x00FF00u);
    }
    XDestroyWindow(dpy, win);
    XSync(dpy, False);
  }
}

// The three colours come out exact on every visual Xvfb offers: colour
// cells on a PseudoColor screen, full-range channels at 30 bits.
TEST(X11Servers, ColoursAreExactAtEveryDepth) {
  for (const int depth : {8, 15, 16, 24, 30}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    XServer x(XServer::Options{nullptr, depth, false});
    if (!x.Ok()) {
      std::printf("not run: colours at depth %d (no such Xvfb screen here)\n", depth);
      continue;
    }
    char tmpl[] = "/tmp/voggle-x11-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Program p(x, std::string(tmpl) + "/system.reg",
              {"-x", "0", "-y", "0", "-fg", "0000FF", "-bg", "00FF00", "-outline", "FF0000"});
    Window eyes = 0;
    ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; }));
    x.MovePointer(1200, 50);  // far right, level with the eyes: the pupils' place is known
    const core::PupilPoints pupils = core::ComputePupils(core::EyeLayout{75, 100, 4, 0, 0, 0, 0}, {1200, 50});
    EXPECT_TRUE(WaitFor([&] {
      return x.Pixel(eyes, 1, 50) == 0x0000FF && x.Pixel(eyes, 8, 50) == 0x00FF00 &&
             x.Pixel(eyes, pupils.left.x + 6, pupils.left.y + 8) == 0xFF0000;
    })) << std::hex << x.Pixel(eyes, 1, 50) << " " << x.Pixel(eyes, 8, 50) << " "
        << x.Pixel(eyes, pupils.left.x + 6, pupils.left.y + 8);
    x.SendDelete(eyes);
    EXPECT_EQ(p.Wait(), 0);
    fs::remove_all(tmpl);
  }
}

TEST_F(X11, TerminationSignalClosesLikeTheCloseRequest) {
  Program p(x_, registry_, {"-x", "42"});
  Eyes();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(ReadFile(registry_).find("\"y\"=dword:0000002a"), std::string::npos);
}

// A save that fails at a signal's close is reported once; the next signal, or
// one that comes while a report is open, ends the program all the same (a
// logout must not wait on a box), and the file keeps what it held.
TEST_F(X11, TerminationSignalEndsTheProgramEvenWhereTheSaveFails) {
  for (const bool report_by_signal : {true, false}) {
    SCOPED_TRACE(report_by_signal ? "a signal's close failed" : "the manager's close failed");
    StoreFile("\"x\"=dword:00000001\n\"y\"=dword:00000001\n");
    Program p(x_, registry_, {"-x", "100", "-y", "100"});
    const Window eyes = Eyes();
    LimitFileSize(p, true);
    if (report_by_signal) {
      p.Signal(SIGTERM);
    } else {
      x_.SendDelete(eyes);
    }
    const Window box = Box();
    EXPECT_EQ(x_.Property(box, "_VOGGLE_REPORT_TEXT"), "Failed to set data for 'Version'");
    EXPECT_EQ(p.Wait(300), std::nullopt) << "the failed save was not reported";
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << "the signal did not end the program";
    EXPECT_NE(ReadFile(registry_).find("\"y\"=dword:00000001"), std::string::npos) << ReadFile(registry_);
  }
}

// Another process holding the store's lock as the close begins (another copy
// saving, or a hung one): the save is lost, which is reported; the eyes stay,
// and a later close stores the position.
TEST_F(X11, ACloseThatFindsTheStoreLockedIsReportedAndTriedAgain) {
  StoreFile("\"x\"=dword:00000001\n\"y\"=dword:00000001\n");
  const std::string before = ReadFile(registry_);
  Program p(x_, registry_, {"-x", "100", "-y", "100"});
  const Window eyes = Eyes();
  storelock::Holder holder(registry_);
  ASSERT_TRUE(holder.Holds()) << "no process holds the lock";
  x_.SendDelete(eyes);
  const Window box = Box();
  holder.End();
  EXPECT_EQ(x_.Property(box, "_VOGGLE_REPORT_TEXT"), "Failed to set data for 'Version'");
  EXPECT_EQ(ReadFile(registry_), before);
  x_.Key("Return");
  EXPECT_TRUE(WaitFor([&] { return x_.Find("voggle-report", false) == 0; }));
  EXPECT_EQ(p.Wait(300), std::nullopt) << "the eyes ended after a failed save";
  EXPECT_EQ(CloseEyes(p, eyes), 0);
  EXPECT_NE(ReadFile(registry_).find("\"y\"=dword:00000064"), std::string::npos) << ReadFile(registry_);
}

// Closes asked for while that report is open are the report's: none waits on
// the lock again (the box answers at once) and none adds a box. The first
// thing done after OK, a drag, moves the eyes; a new close then tries again.
TEST_F(X11, ClosesWhileTheLockedSavesReportIsOpenAreFoldedIntoIt) {
  StoreFile("\"x\"=dword:00000001\n\"y\"=dword:00000001\n");
  Program p(x_, registry_, {"-x", "100", "-y", "100"});
  const Window eyes = Eyes();
  storelock::Holder holder(registry_);
  ASSERT_TRUE(holder.Holds()) << "no process holds the lock";
  x_.SendDelete(eyes);
  Window box = Box();
  for (int i = 0; i < 3; ++i) x_.SendDelete(eyes);
  x_.Key("Return");
  x_.MovePointer(175, 150);  // the middle of the eyes
  x_.Button(3, true);
  x_.MovePointer(200, 170);
  x_.MovePointer(235, 190);
  EXPECT_TRUE(WaitFor([&] { return x_.Position(eyes) == Point{160, 140}; }))
      << "the drag did not reach the eyes: another report is open";
  x_.Button(3, false);
  ASSERT_TRUE(x_.RestingPosition(eyes).has_value());
  x_.SendDelete(eyes);
  box = Box();
  EXPECT_EQ(x_.Property(box, "_VOGGLE_REPORT_TEXT"), "Failed to set data for 'Version'");
  holder.End();
  x_.Key("Return");
  EXPECT_TRUE(WaitFor([&] { return x_.Find("voggle-report", false) == 0; }));
  EXPECT_EQ(CloseEyes(p, eyes), 0);
  EXPECT_NE(ReadFile(registry_).find("\"y\"=dword:000000a0"), std::string::npos) << ReadFile(registry_);
}

TEST_F(X11, LostConnectionEndsWithoutStoring) {
  Program p(x_, registry_, {"-x", "42"});
  Eyes();
  x_.Stop();
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_FALSE(fs::exists(registry_));
}

// The program killed at random moments of its close, over and over: the file
// always reads back, with one whole position in it.
TEST_F(X11, KilledWhileClosingLeavesOneWholePosition) {
  // How long a close takes here, so that the kills fall before, during and after it.
  auto started = std::chrono::steady_clock::now();
  {
    Program p(x_, registry_, {"-x", "0", "-y", "0"});
    const Window eyes = Eyes();
    started = std::chrono::steady_clock::now();
    x_.SendDelete(eyes);
    ASSERT_EQ(p.Wait(), 0);
  }
  const auto close_us = std::max<long>(
      1, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
  std::mt19937 random(1215);
  int32_t last = 0;
  for (int32_t round = 1; round <= 25; ++round) {
    Program p(x_, registry_, {"-x", std::to_string(round), "-y", std::to_string(round)});
    x_.SendDelete(Eyes());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (2 * close_us)));  // the moment of the kill
    p.Signal(SIGKILL);
    p.Wait();
    const std::string text = ReadFile(registry_);
    std::smatch x, y;
    ASSERT_TRUE(std::regex_search(text, x, std::regex("\"x\"=dword:([0-9a-f]{8})"))) << text;
    ASSERT_TRUE(std::regex_search(text, y, std::regex("\"y\"=dword:([0-9a-f]{8})"))) << text;
    const auto top = static_cast<int32_t>(std::stoul(x[1], nullptr, 16));
    const auto left = static_cast<int32_t>(std::stoul(y[1], nullptr, 16));
    EXPECT_EQ(top, left) << "a position half old, half new";
    EXPECT_GE(top, last) << "an older position came back";
    last = top;
  }
}

// The text names the program's own file, whatever it is called.
TEST_F(X11, NoDisplayWritesTheLastResortTextAndFails) {
  const std::string renamed = dir_ + "/eyes-2";
  fs::copy_file(VOGGLE_BINARY, renamed);
  for (const std::string& file : {std::string(VOGGLE_BINARY), renamed}) {
    SCOPED_TRACE(file);
    Program p(x_, registry_, {}, ":12345", Program::ErrorOutput::kFile, file.c_str());
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_TRUE(std::regex_search(p.Stderr(), std::regex("^Exception EOSError in module " +
                                                         fs::path(file).filename().string() + " at [0-9A-F]{8}\\.\n"
                                                         "Cannot open display \":12345\"\\.")))
        << p.Stderr();
    EXPECT_FALSE(fs::exists(registry_));
  }
}

class X11Openbox : public X11 {
 protected:
  X11Openbox() : X11("openbox") {}
};

// What a window manager does: keeps the eyes on top and off the taskbar, and
// moves them by _NET_WM_MOVERESIZE.
TEST_F(X11Openbox, TopmostUndecoratedAndMovedByTheManager) {
  const XServer& x = x_;
  const std::string& registry = registry_;
  Point final_position{};
  {
    Program p(x, registry, {"-x", "100", "-y", "100"});
    Window eyes = 0;
    ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; })) << p.Stderr();
    // Undecorated: the user sees the eyes where they were put.
    EXPECT_TRUE(WaitFor([&] { return x.Position(eyes) == Point{100, 100}; })) << x.Position(eyes).x;
    const auto state = x.AtomList(eyes, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    x.MovePointer(175, 150);
    x.Button(1, true);
    // Nudge the pointer until the manager has taken the move over.
    Point pointer{175, 150};
    const bool started = WaitFor([&] {
      pointer.x += 1;
      x.MovePointer(pointer.x, pointer.y);
      return x.Position(eyes) != Point{100, 100};
    });
    ASSERT_TRUE(started) << "the window manager never moved the eyes";
    const Point from = x.Position(eyes);
    x.MovePointer(pointer.x + 50, pointer.y + 30);
    EXPECT_TRUE(WaitFor([&] { return x.Position(eyes).x >= from.x + 45 && x.Position(eyes).y >= from.y + 25; }))
        << x.Position(eyes).x << "," << x.Position(eyes).y;
    x.Button(1, false);
    const std::optional<Point> rest = x.RestingPosition(eyes);
    ASSERT_TRUE(rest.has_value()) << "the eyes never came to rest";
    final_position = *rest;
    x.SendDelete(eyes);
    EXPECT_EQ(p.Wait(), 0);
  }
  // Stored where the user left it: "x" the top, "y" the left.
  char want[64];
  std::snprintf(want, sizeof want, "\"x\"=dword:%08x\n\"y\"=dword:%08x", final_position.y, final_position.x);
  const std::string stored = ReadFile(registry);
  EXPECT_NE(stored.find(want), std::string::npos) << stored;
}

// A close while the creation report is open ends the program under a
// manager too: the position is stored.
TEST_F(X11Openbox, CloseRequestWhileTheCreationReportIsOpenEndsTheProgram) {
  StoreFile("\"x\"=\"100\"\n");
  Program p(x_, registry_, {});
  Box();
  Window eyes = 0;
  ASSERT_TRUE(WaitFor([&] { return (eyes = x_.Find("voggle", false)) != 0; }));
  x_.SendDelete(eyes);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(ReadFile(registry_).find("\"x\"=dword:000000d0"), std::string::npos);
}

// A save that fails at close: the report, for which the eyes give up their
// place on top and take it back after OK; the eyes stay, and a later close
// stores the position.
TEST_F(X11Openbox, FailedSaveReportsAndTheEyesStayOnTop) {
  const XServer& x = x_;
  const std::string& registry = registry_;
  StoreFile("\"x\"=dword:00000001\n\"y\"=dword:00000001\n");
  Program p(x, registry, {"-x", "100", "-y", "100"});
  Window eyes = 0;
  ASSERT_TRUE(WaitFor([&] { return (eyes = x.Find("voggle")) != 0; }));
  auto above = [&] {
    const auto state = x.AtomList(eyes, "_NET_WM_STATE");
    return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
  };
  EXPECT_TRUE(WaitFor(above));
  x.Activate(eyes);
  ASSERT_TRUE(WaitFor([&] { return x.ActiveWindow() == eyes; }));
  LimitFileSize(p, true);
  x.SendDelete(eyes);
  Window box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = x.Find("voggle-report")) != 0; }));
  EXPECT_TRUE(WaitFor([&] { return x.Focus() == box; })) << "the box did not take the focus";
  EXPECT_EQ(x.Property(box, "_VOGGLE_REPORT_TEXT"), "Failed to set data for 'Version'");
  EXPECT_TRUE(WaitFor([&] { return !above(); })) << "the eyes stayed above the report";
  LimitFileSize(p, false);
  x.Key("space");
  EXPECT_TRUE(WaitFor([&] { return x.Find("voggle-report", false) == 0; }));
  EXPECT_TRUE(WaitFor(above)) << "the eyes did not come back on top";
  EXPECT_TRUE(WaitFor([&] { return x.ActiveWindow() == eyes; })) << "the eyes were not activated again";
  EXPECT_EQ(p.Wait(300), std::nullopt) << "the eyes ended after a failed save";
  x.SendDelete(eyes);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(ReadFile(registry).find("\"y\"=dword:00000064"), std::string::npos);
}

// A report that comes during the manager's move ends the move: the eyes do
// not go on following the pointer under the box.
TEST_F(X11Openbox, AReportEndsTheManagersMove) {
  Program p(x_, registry_, {"-x", "100", "-y", "100"});
  const Window eyes = Eyes();
  ASSERT_TRUE(WaitFor([&] { return x_.Position(eyes) == Point{100, 100}; }));
  LimitFileSize(p, true);
  Point pointer{120, 150};  // the left eye's white
  x_.MovePointer(pointer.x, pointer.y);
  x_.Button(1, true);
  ASSERT_TRUE(WaitFor([&] {
    x_.MovePointer(++pointer.x, pointer.y);
    return x_.Position(eyes) != Point{100, 100};
  })) << "the manager's move did not begin";
  x_.SendDelete(eyes);  // whose save fails: a report
  ASSERT_TRUE(WaitFor([&] { return x_.Find("voggle-report") != 0; })) << "no report";
  const std::optional<Point> at = x_.RestingPosition(eyes);
  ASSERT_TRUE(at.has_value());
  x_.MovePointer(pointer.x + 80, pointer.y + 60);
  EXPECT_FALSE(WaitFor([&] { return x_.Position(eyes) != *at; }, 600))
      << "the eyes went on following the pointer under the report";
  x_.Button(1, false);
  LimitFileSize(p, false);
  p.Signal(SIGTERM);  // with the report open: the end
  EXPECT_EQ(p.Wait(), 0);
}

}  // namespace
}  // namespace x11test
