// Where the pointer goes, pushed by the X server: the RECORD extension copies
// every pointer motion the server handles onto a connection of our own, so a
// moving pointer is followed without asking the server for it.
#pragma once
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform::x11 {

// A pointer motion the server recorded: on which screen's root, and where.
struct RecordedMotion {
  uint32_t root;
  Point where;
};

// The recorded stream as it is read, in pieces of any size: whole packets
// are taken apart, a packet's start waits for its end.
class RecordStream {
 public:
  // False once the bytes make no sense as a record; nothing more is taken.
  bool Feed(const uint8_t* bytes, size_t size, std::optional<RecordedMotion>& last);

 private:
  std::vector<uint8_t> pending_;
  bool broken_ = false;
};

class MotionRecord {
 public:
  // Null where the server has no RECORD or no X Input 2.2, or refuses us
  // a context. `root`: the screen whose pointer is followed.
  static std::unique_ptr<MotionRecord> Open(const char* display_name, uint32_t root);

  // Readable when something came.
  int Fd() const { return xcb_get_file_descriptor(data_.get()); }

  // Reads what has come without waiting: the last motion in it, if any.
  // False once a connection is gone; nothing more will come then.
  // `everything`: the raw events too, which are otherwise read only now and
  // then (they only have to be taken off the line).
  bool Read(std::optional<RecordedMotion>& last, bool everything);

  struct Disconnect {
    void operator()(xcb_connection_t* conn) const;
  };
  using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

 private:
  MotionRecord(Connection data, Connection nudge) : data_(std::move(data)), nudge_(std::move(nudge)) {}
  bool ReadNudge();
  // Past the set-up, the recorded stream is read here, not by the library:
  // one read takes all there is, with no second one to find nothing more.
  Connection data_;   // the recorded motion
  Connection nudge_;  // raw motion, so that the server sends it at once
  RecordStream stream_;
  unsigned reads_ = 0;
};

}  // namespace platform::x11
