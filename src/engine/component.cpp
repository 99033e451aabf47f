#include "engine/component.h"

#include "engine/world.h"

namespace tb {

void Component::SetEnabled(bool on) {
  world_->SetEnabled(*this, on);
}

void Component::StartSequence(Sequence sequence) {
  if (!live_) {
    // A sequence on an inactive object would end at once; say so rather than run it.
    world_->log().Warning("ENGINE: sequence not started: component is not active and enabled");
    return;
  }
  world_->scheduler().Start(std::move(sequence), id_, object_->id());
}

void Component::StopAllSequences() {
  world_->scheduler().StopComponent(id_);
}

void Component::CancelInvoke(const std::string& name) {
  world_->scheduler().CancelInvoke(id_, name);
}

bool Component::IsInvoking(const std::string& name) const {
  return world_->scheduler().IsInvoking(id_, name);
}

}  // namespace tb
