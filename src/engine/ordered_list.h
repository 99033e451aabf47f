// Engine-internal: pointers kept sorted by a creation number, walkable while they change.
//
// The frame's start and update passes and the tag index use it. Removal leaves a hole that
// keeps its number (so lookups stay binary searches) and Compact() closes the holes when no
// walk is under way. An insertion during a walk that lands at or before the walk's cursor
// moves the cursor on, so the walk never sees an entry twice; one that lands after the
// cursor is met by the same walk, as a later entry of a plain creation-order scan would be.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

template <class T>
class OrderedList {
 public:
  struct Entry {
    std::uint64_t order;
    T* item;  // null: a hole left by Remove
  };

  void Insert(std::uint64_t order, T* item) {
    if (entries_.empty() || entries_.back().order < order) {
      entries_.push_back({order, item});
      return;
    }
    auto it = Find(order);
    if (it != entries_.end() && it->order == order) {
      if (!it->item) --holes_;
      it->item = item;
      return;
    }
    const std::size_t at = static_cast<std::size_t>(it - entries_.begin());
    entries_.insert(it, {order, item});
    if (walking_ && at <= cursor_) ++cursor_;
  }

  void Remove(std::uint64_t order) {
    auto it = Find(order);
    if (it == entries_.end() || it->order != order || !it->item) return;
    it->item = nullptr;
    ++holes_;
  }

  // Closes the holes unless a walk is under way or they are still few (so that a list
  // losing one entry a frame is not rewritten every frame).
  void Compact() {
    if (walking_ || holes_ == 0 || holes_ * 4 < entries_.size() + 64) return;
    std::erase_if(entries_, [](const Entry& e) { return e.item == nullptr; });
    holes_ = 0;
  }

  // Calls f(item) for each entry numbered below `limit`, in order, as the list stands when the
  // walk reaches it. Not reentrant.
  template <class F>
  void Walk(std::uint64_t limit, F&& f) {
    walking_ = true;
    for (cursor_ = 0; cursor_ < entries_.size(); ++cursor_) {
      const Entry e = entries_[cursor_];
      if (e.order >= limit) break;
      if (e.item) f(e.item);
    }
    walking_ = false;
  }

  // Calls f(item) for each entry in order until f answers true; answers that item or null.
  template <class F>
  T* FindIf(F&& f) const {
    for (const Entry& e : entries_) {
      if (e.item && f(e.item)) return e.item;
    }
    return nullptr;
  }

  // Makes room for `more` entries (grown at least twofold, so that repeated small reserves
  // stay cheap).
  void Reserve(std::size_t more) {
    const std::size_t need = entries_.size() + more;
    if (need > entries_.capacity()) entries_.reserve(std::max(need, 2 * entries_.capacity()));
  }

  bool empty() const { return entries_.size() == holes_; }
  std::size_t size() const { return entries_.size() - holes_; }

 private:
  typename std::vector<Entry>::iterator Find(std::uint64_t order) {
    return std::lower_bound(entries_.begin(), entries_.end(), order,
                            [](const Entry& e, std::uint64_t o) { return e.order < o; });
  }

  std::vector<Entry> entries_;
  std::size_t holes_ = 0;
  std::size_t cursor_ = 0;
  bool walking_ = false;
};

}  // namespace tb
