#include "platform/compositors/wayfire/wayfire_pointer.h"

#include <cstdio>

#include "platform/compositors/wayfire/wayfire_ipc.h"

namespace platform::compositors::wayfire {

std::unique_ptr<WayfirePointer> WayfirePointer::Open(const std::string& path,
                                                     const std::optional<ipc::Peer>& compositor) {
  ipc::UnixSocket socket = ipc::UnixSocket::Connect(path);
  if (!ipc::Believed(socket, compositor)) return nullptr;
  std::unique_ptr<WayfirePointer> p(new WayfirePointer(std::move(socket)));
  p->Ask();
  return p;
}

WayfirePointer::Verdict WayfirePointer::Answered() const {
  if (refused_ || !socket_.Open()) return Verdict::kRefuses;
  return answered_ ? Verdict::kServes : Verdict::kPending;
}

void WayfirePointer::Ask() { asked_ = socket_.Send(CursorRequest()); }

bool WayfirePointer::AskPosition() {
  if (!asked_) Ask();
  return true;
}

bool WayfirePointer::TakeReplies() {
  for (;;) {
    const ipc::Unframed<std::string> reply = Unframe(in_);
    if (reply.frame == ipc::Frame::kBad) return false;
    if (reply.frame == ipc::Frame::kMore) return true;
    // One answer a question: more is a peer that floods.
    if (!asked_) return false;
    asked_ = false;
    in_.erase(0, reply.size);
    Take(reply.message);
  }
}

void WayfirePointer::Take(const std::string& json) {
  const CursorReply reply = ParseCursorReply(json);
  switch (reply.kind) {
    case CursorReply::kPosition:
      answered_ = true;
      if (position_ != reply.where) {
        position_ = reply.where;
        ++moves_;
      }
      break;
    case CursorReply::kError:
      // Without ipc-rules Wayfire knows no such method; once it served, the
      // plugin was unloaded (Wayfire reloads them with its configuration):
      // the X server's pointer serves until it is back.
      if (!advised_) AdviseWayfirePlugins();
      advised_ = true;
      refused_ = !answered_;
      position_.reset();
      break;
    case CursorReply::kNoPosition:
      answered_ = true;
      position_.reset();
      break;
    case CursorReply::kBad:
      break;  // one odd answer; the next tick asks again
  }
}

bool WayfirePointer::Dispatch() {
  // A reply is short: what one wake-up reads is bounded, whatever is sent.
  const bool open = socket_.Receive(in_, 2 * kMaxMessage) == ipc::UnixSocket::Read::kOpen;
  const bool sound = TakeReplies();  // what came before a close counts
  if (!sound) socket_.Close();
  return open && sound;
}

void AdviseWayfirePlugins() {
  std::fprintf(stderr,
               "voggle: Wayfire gives the pointer only with its IPC plugins (add ipc and ipc-rules to the plugins "
               "line of [core] in wayfire.ini), so the eyes follow the pointer over X windows only\n");
}

}  // namespace platform::compositors::wayfire
