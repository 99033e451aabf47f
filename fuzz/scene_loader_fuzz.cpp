// Feeds arbitrary bytes to the scene loader: it must answer a scene or one error line, and a
// scene it accepts must build into a world without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/content.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "register_game.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tb::ComponentRegistry* registry = [] {
    auto* r = new tb::ComponentRegistry;
    toybox::RegisterGame(*r);
    return r;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto scene = tb::ParseSceneFile(text, "fuzz.json", *registry, nullptr, &error);
  if (!scene) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  tb::World world;
  world.log().SetStderr(false);
  world.SetRegistry(registry);
  tb::BuildObjects(world, *scene, nullptr);
  for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);
  return 0;
}
