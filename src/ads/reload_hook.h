// A reload hook: a list of subscriptions, each naming a load operation of one ad service.
// Adding appends (the same operation may be listed several times); removing deletes the last
// subscription naming the same operation of the same service, and does nothing when there is
// none; invoking runs every subscription in list order (over the list as it was when the
// invocation began) and skips services that are gone.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/handle.h"
#include "engine/world.h"

namespace toybox {

template <class Service>
class ReloadHook {
 public:
  using Operation = void (Service::*)();

  void Add(Service& service, Operation op) { list_.push_back({service.id(), op}); }
  void Remove(Service& service, Operation op) {
    for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
      if (it->service == service.id() && it->op == op) {
        list_.erase(std::next(it).base());
        return;
      }
    }
  }
  void Invoke(tb::World& world) {
    if (list_.empty()) return;
    const auto snapshot = list_;
    for (const auto& s : snapshot) {
      if (auto* service = dynamic_cast<Service*>(world.GetComponent(s.service))) (service->*s.op)();
    }
  }
  std::size_t size() const { return list_.size(); }

 private:
  struct Subscription {
    tb::ComponentId service;
    Operation op;
  };
  std::vector<Subscription> list_;
};

}  // namespace toybox
