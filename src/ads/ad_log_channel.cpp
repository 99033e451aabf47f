/*
 * Routes ad debug lines and analytics events through one object per world. The first call to For
 * fixes which thread counts as the main one. DebugLine and Event then pass all their world access
 * through OnMainThread, which either runs it or posts it.
 */
#include "ads/ad_log_channel.h"

#include <utility>

#include "engine/world.h"
#include "services/ads/ad_services.h"

namespace toybox {

struct AdLogChannel::Holder {
  std::shared_ptr<AdLogChannel> channel;
};

std::shared_ptr<AdLogChannel> AdLogChannel::For(tb::World& world) {
  auto& holder = world.Statics<Holder>();
  if (!holder.channel) {
    auto channel = std::make_shared<AdLogChannel>();
    const auto& services = tb::ads::Services(world);
    channel->world_ = &world;
    channel->main_ = std::this_thread::get_id();
    channel->analytics_ = services.analytics;
    channel->executor_ = services.executor;
    holder.channel = std::move(channel);
  }
  return holder.channel;
}

void AdLogChannel::OnMainThread(std::function<void()> step) {
  // With no executor there is nowhere to post, so the step runs on the calling thread.
  if (IsMainThread() || !executor_) {
    step();
  } else {
    executor_->Post(std::move(step));
  }
}

void AdLogChannel::DebugLine(std::string text, tb::LogLevel level, bool switchable) {
  if (switchable && Logs.load()) return;
  // The lambda copies the world pointer instead of capturing this, so a posted line does not
  // depend on the channel's lifetime.
  tb::World* world = world_;
  OnMainThread([world, level, text = std::move(text)] { world->log().Write(level, text); });
}

void AdLogChannel::Event(std::string name) {
  if (analytics_) analytics_->LogEvent(name);
  tb::World* world = world_;
  OnMainThread([world, name = std::move(name)] {
    if (world->trace().enabled()) world->trace().Emit("event", {{"name", name}});
  });
}

}  // namespace toybox
