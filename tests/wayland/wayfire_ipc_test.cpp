// Wayfire's IPC messages as the pointer source reads and writes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/compositors/wayfire/wayfire_ipc.h"

namespace platform::compositors::wayfire {
namespace {

using core::Point;

// Checks Wayfire's message framing and the parsing of cursor replies on plain strings, with no
// socket. Framed() builds what a peer would send, a four-byte length in the host's byte order and
// then the body. Unframe() takes it apart, and ParseCursorReply() is given bodies without the
// prefix. The length is passed apart from the body so that a test can announce more than it sends.
std::string Framed(const std::string& body, uint32_t len) {
  std::string out(reinterpret_cast<const char*>(&len), sizeof len);
  return out + body;
}
std::string Framed(const std::string& body) { return Framed(body, static_cast<uint32_t>(body.size())); }

TEST(WayfireIpc, RequestIsOneFramedMessageNamingTheMethod) {
  const std::string request = CursorRequest();
  const ipc::Unframed<std::string> m = Unframe(request);
  ASSERT_EQ(m.frame, ipc::Frame::kTaken);
  // The size counts the four length bytes too, so a reader can skip a whole message by it.
  EXPECT_EQ(m.size, request.size());
  EXPECT_EQ(m.message, R"({"method":"window-rules/get_cursor_position","data":{}})");
}

TEST(WayfireIpc, MessagesAreTakenWholeAndOneAtATime) {
  const std::string a = R"({"result":"ok","pos":{"x":1,"y":2}})", b = R"({"error":"x"})";
  const std::string stream = Framed(a) + Framed(b);
  // Every cut short of the first whole message waits for more.
  for (size_t cut = 0; cut < Framed(a).size(); ++cut) {
    // Cuts 0 to 3 end inside the length, later ones at its end or in the body; empty input also
    // means more is awaited.
    EXPECT_EQ(Unframe(stream.substr(0, cut)).frame, ipc::Frame::kMore) << cut;
  }
  const ipc::Unframed<std::string> first = Unframe(stream);
  ASSERT_EQ(first.frame, ipc::Frame::kTaken);
  EXPECT_EQ(first.message, a);
  const ipc::Unframed<std::string> second = Unframe(std::string_view(stream).substr(first.size));
  ASSERT_EQ(second.frame, ipc::Frame::kTaken);
  EXPECT_EQ(second.message, b);
  EXPECT_EQ(first.size + second.size, stream.size());
}

// The limit itself is allowed, so with no body yet it waits. One above is refused from the length
// alone. 0xffffffff also guards the sum with the prefix: in 32 bits, adding 4 would wrap to 3.
TEST(WayfireIpc, ALengthNoReplyHasIsRefused) {
  EXPECT_EQ(Unframe(Framed("", kMaxMessage)).frame, ipc::Frame::kMore);
  for (uint32_t len : {kMaxMessage + 1, 0xffffffffu}) {
    EXPECT_EQ(Unframe(Framed("{}", len)).frame, ipc::Frame::kBad) << len;
  }
}

TEST(WayfireIpc, RepliesAreRead) {
  using K = CursorReply::Kind;
  // Coordinates round down, not toward zero: 300.7 gives 300 and -0.5 gives -1. An object "pos"
  // without two usable numbers (null, a string, 1e300, no y) is kNoPosition; broken JSON, or a
  // missing "result" or "pos", is kBad.
  const struct {
    const char* json;
    K kind;
    Point where;
  } cases[] = {
      {R"({"result":"ok","pos":{"x":300.0,"y":200.0}})", K::kPosition, {300, 200}},
      {R"( { "pos" : { "y" : 7 , "x" : 5 } , "result" : "ok" } )", K::kPosition, {5, 7}},
      {R"({"result":"ok","pos":{"x":300.7,"y":199.2}})", K::kPosition, {300, 199}},
      {R"({"result":"ok","pos":{"x":-0.5,"y":-1920}})", K::kPosition, {-1, -1920}},
      {R"({"result":"ok","pos":{"x":1.5e3,"y":2E1}})", K::kPosition, {1500, 20}},
      {R"({"result":"ok","extra":[1,{"a":[true,null]},"s\"}"],"pos":{"x":1,"y":2,"z":3}})", K::kPosition, {1, 2}},
      {R"({"error":"No such method found!"})", K::kError, {}},
      {R"({"result":"error","error":"No such method found!"})", K::kError, {}},
      {R"({"result":"ok","pos":{"x":null,"y":null}})", K::kNoPosition, {}},
      {R"({"result":"ok","pos":{"x":"300","y":200}})", K::kNoPosition, {}},
      {R"({"result":"ok","pos":{"x":1e300,"y":0}})", K::kNoPosition, {}},
      {R"({"result":"ok","pos":{"x":1}})", K::kNoPosition, {}},
      {R"({"result":"ok","pos":{"x":NaN,"y":NaN}})", K::kBad, {}},
      {R"({"result":"ok","pos":{"x":1-,"y":2}})", K::kBad, {}},
      {R"({"result":"ok","pos":{"x":1,"y":2})", K::kBad, {}},
      {R"({"result":"ok","pos":{"x":1,"y":2}} trailing)", K::kBad, {}},
      {R"({"result":"ok"})", K::kBad, {}},
      {R"({"pos":{"x":1,"y":2}})", K::kBad, {}},
      {R"({"result":"ok","pos":[1,2]})", K::kBad, {}},
      {R"([])", K::kBad, {}},
      {"", K::kBad, {}},
  };
  for (const auto& c : cases) {
    const CursorReply r = ParseCursorReply(c.json);
    EXPECT_EQ(r.kind, c.kind) << c.json;
    // The other kinds carry no position, so their {} in the table is not compared.
    if (c.kind == K::kPosition) {
      EXPECT_EQ(r.where, c.where) << c.json;
    }
  }
}

TEST(WayfireIpc, DeepNestingIsRefusedNotRecursedInto) {
  // The brackets balance and a good position follows, so only the depth can make this kBad. A
  // parser recursing once per bracket could run out of stack here.
  const std::string deep = R"({"result":"ok","a":)" + std::string(100000, '[') + std::string(100000, ']') +
                           R"(,"pos":{"x":1,"y":2}})";
  EXPECT_EQ(ParseCursorReply(deep).kind, CursorReply::kBad);
}

}  // namespace
}  // namespace platform::compositors::wayfire
