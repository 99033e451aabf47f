// A scene source that passes everything on to a content but builds nothing ahead: scenes
// are still read ahead and built at their load, the yardstick for a build ahead.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content.h"
#include "engine/world.h"

namespace tb::testing {

class NotBuiltAhead : public SceneSource {
 public:
  explicit NotBuiltAhead(Content& content) : content_(content) {}
  const std::vector<std::string>& SceneNames() const override { return content_.SceneNames(); }
  bool Prepare(int position, std::string* error) override {
    return content_.Prepare(position, error);
  }
  void ReadAhead(int position) override { content_.ReadAhead(position); }
  void Instantiate(World& world, int position) override { content_.Instantiate(world, position); }
  GameObject* InstantiateTemplate(World& world, std::string_view name, GameObject* parent,
                                  const std::function<void(GameObject&)>& place) override {
    return content_.InstantiateTemplate(world, name, parent, place);
  }

 private:
  Content& content_;
};

}  // namespace tb::testing
