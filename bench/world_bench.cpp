// One frame of a scene of 1,000 objects, each with one per-frame component.
#include <benchmark/benchmark.h>

#include "engine/world.h"

namespace {

class Spinner : public tb::Component {
 protected:
  void Update() override {
    glm::vec3 p = transform().local_position();
    p.x += world().delta_time();
    transform().SetLocalPosition(p);
  }
};

void BM_WorldFrame1000Objects(benchmark::State& state) {
  tb::World world;
  world.log().SetStderr(false);
  for (int i = 0; i < 1000; ++i) world.CreateObject("o").AddComponent<Spinner>();
  world.Step(1.0f / 60.0f);
  for (auto _ : state) world.Step(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WorldFrame1000Objects);

}  // namespace
