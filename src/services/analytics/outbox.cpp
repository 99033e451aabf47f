/*
 * Keeps encoded records in a deque, oldest first, for as long as the object lives. Appending
 * numbers and encodes each record, then trims from the front; reading copies records out, and they
 * stay until they are removed by number.
 */
#include "services/analytics/outbox.h"

#include <deque>

namespace tb::analytics {
namespace {

class Memory final : public Outbox {
 public:
  explicit Memory(std::size_t capacity) : capacity_(capacity), install_(NewInstallId()) {}
  const std::string& install() const override { return install_; }
  bool Append(std::vector<UploadRecord>& records) override {
    for (UploadRecord& r : records) {
      // Numbered before encoding, so EncodeRecord sees the final `seq`.
      r.seq = next_++;
      items_.push_back({r.seq, EncodeRecord(r)});
    }
    // With capacity 3 and 5 records held, the two oldest go and dropped_ grows by 2.
    while (items_.size() > capacity_) {
      items_.pop_front();
      ++dropped_;
    }
    return true;
  }
  std::vector<Stored> Oldest(std::size_t n) override {
    return {items_.begin(),
            items_.begin() + static_cast<std::ptrdiff_t>(std::min(n, items_.size()))};
  }
  bool Remove(std::int64_t first, std::int64_t last, bool dropped) override {
    // Both ends are included; numbers no longer held are passed over and not counted.
    std::erase_if(items_, [&](const Stored& s) {
      const bool gone = s.seq >= first && s.seq <= last;
      if (gone && dropped) ++dropped_;
      return gone;
    });
    return true;
  }
  std::size_t size() override { return items_.size(); }
  std::int64_t dropped() override { return dropped_; }

 private:
  std::size_t capacity_;
  std::string install_;
  std::deque<Stored> items_;
  std::int64_t next_ = 1;
  std::int64_t dropped_ = 0;
};

}  // namespace

std::unique_ptr<Outbox> MemoryOutbox(std::size_t capacity) {
  return std::make_unique<Memory>(capacity);
}

}  // namespace tb::analytics
