// Region handles for window systems that have no regions of their own: the
// ellipses are kept as data until a window takes them over.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/raster.h"
#include "platform/platform.h"

namespace platform {

class RegionTable {
 public:
  Handle CreateEllipse(const Rect& box) {
    const Handle h = next_++;
    regions_[h] = core::Region::Ellipse(box);
    return h;
  }
  // RGN_OR only, as the program needs; 0 on an error, else a complex region.
  int Combine(Handle dest, Handle src1, Handle src2, int mode) {
    auto d = regions_.find(dest), a = regions_.find(src1), b = regions_.find(src2);
    if (mode != kRgnOr || d == regions_.end() || a == regions_.end() || b == regions_.end()) return 0;
    core::Region merged = a->second;
    merged.Union(b->second);
    d->second = std::move(merged);
    return 3;
  }
  // The region leaves the table: its new owner is the window.
  std::optional<core::Region> Take(Handle h) {
    auto it = regions_.find(h);
    if (it == regions_.end()) return std::nullopt;
    core::Region r = std::move(it->second);
    regions_.erase(it);
    return r;
  }
  // A window's shape set to region `h` (which leaves the table), or to none
  // (the whole rectangle) for 0; false, and the shape kept, for an unknown one.
  bool SetShape(Handle h, std::optional<core::Region>& shape) {
    if (h == 0) {
      shape.reset();
      return true;
    }
    std::optional<core::Region> r = Take(h);
    if (!r) return false;
    shape = std::move(r);
    given_.insert(h);
    return true;
  }
  // A region a window took is the system's, as on Windows: deleting it is
  // refused, and counted, for it is the program's fault.
  bool Delete(Handle h) {
    if (given_.count(h)) {
      ++owned_deletes_;
      return false;
    }
    return regions_.erase(h) != 0;
  }
  size_t Size() const { return regions_.size(); }
  // How often the program tried to delete a region a window owns.
  int OwnedDeletes() const { return owned_deletes_; }

 private:
  std::map<Handle, core::Region> regions_;
  std::set<Handle> given_;  // handles are never reused
  int owned_deletes_ = 0;
  Handle next_ = 0x10000;  // apart from window handles, for clearer logs
};

}  // namespace platform
