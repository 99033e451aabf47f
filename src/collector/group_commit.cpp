/*
 * Turns concurrent Submit calls into one write at a time: a caller that finds no write under way
 * takes the whole queue and writes it with the mutex released, while later callers queue up and
 * sleep until their item is done or the writer's turn is free.
 */
#include "collector/group_commit.h"

namespace toybox::collector {

std::optional<EventStore::Stored> GroupCommit::Submit(const Batch& batch, double received,
                                                      std::string* error) {
  // Lives on this caller's stack while the queue and the writer hold pointers to it, so Submit
  // must not return before `done` is set.
  Waiting me{{&batch, received, std::nullopt, {}}, false};
  std::unique_lock lock(mutex_);
  queue_.push_back(&me);
  while (!me.done) {
    if (writing_) {
      done_.wait(lock, [&] { return me.done || !writing_; });
      continue;
    }
    // No write under way: this request writes everything waiting, its own batch included.
    writing_ = true;
    std::vector<Waiting*> group;
    group.swap(queue_);
    lock.unlock();
    std::vector<Item*> items;
    for (Waiting* w : group) items.push_back(&w->item);
    write_(items);
    lock.lock();
    for (Waiting* w : group) w->done = true;
    writing_ = false;
    done_.notify_all();
  }
  if (!me.item.result) *error = me.item.error;
  return me.item.result;
}

}  // namespace toybox::collector
