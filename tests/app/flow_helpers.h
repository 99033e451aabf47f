// Small helpers for scene-flow tests: pressing a scene's button as a tap would, and
// recording the saved-preference writes in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace toybox::testing {

// Runs the click bindings of the active button object `name`; fails the test when absent.
inline void Click(tb::World& world, const std::string& name) {
  tb::GameObject* o = world.Find(name);
  ASSERT_NE(o, nullptr) << "no active object " << name;
  auto* button = o->GetComponent<tb::Button>();
  ASSERT_NE(button, nullptr) << name << " is not a button";
  button->Click();
}

// Every write to the prefs, as "key=value" ("key" alone for a delete), in order.
class PrefsWrites {
 public:
  explicit PrefsWrites(tb::Prefs& prefs) {
    prefs.SetObserver(
        [this](std::string_view, std::string_view key, const tb::PrefValue* v, tb::PrefWrite) {
          std::string line(key);
          if (v) {
            line += "=";
            line += std::holds_alternative<std::int32_t>(*v) ? std::to_string(std::get<0>(*v))
                                                             : std::get<1>(*v);
          }
          writes.push_back(std::move(line));
        });
  }
  std::vector<std::string> writes;
};

}  // namespace toybox::testing
