#include "modes/trading/hand_step.h"

#include <gtest/gtest.h>

#include <cmath>

namespace toybox::trading {
namespace {

TEST(HandStep, StepsAtMostTheGivenLengthAndLandsExactlyWhenClose) {
  const glm::vec3 from{0.0f}, to{3.0f, 4.0f, 0.0f};
  EXPECT_EQ(StepToward(from, to, 1.0f), glm::vec3(0.6f, 0.8f, 0.0f));
  EXPECT_EQ(StepToward(from, to, 5.0f), to);   // exactly the distance
  EXPECT_EQ(StepToward(from, to, 50.0f), to);  // past it: stops on the target
  EXPECT_EQ(StepToward(to, to, 0.0f), to);
  // A hand of speed 0 stays where it is, however long it waits.
  EXPECT_EQ(StepToward(from, to, 0.0f), from);
}

TEST(HandStep, EachMoveHasItsOwnArrivalDistance) {
  const glm::vec3 o{0.0f};
  const float reach = 0.005f;
  const float beyond = std::nextafter(reach, 1.0f);
  struct Case {
    float distance;
    bool exact, gesture, closing;
  };
  const Case cases[] = {
      {0.0f, true, true, true},      {1e-6f, false, true, true},
      {reach, false, true, true},  // 0.005 in 32-bit is 0.00499999988: within both reaches
      {beyond, false, false, false}, {0.01f, false, false, false},
  };
  for (const Case& c : cases) {
    const glm::vec3 p{c.distance, 0.0f, 0.0f};
    EXPECT_EQ(ArrivedExactly(o, p), c.exact) << c.distance;
    EXPECT_EQ(ArrivedForGesture(o, p), c.gesture) << c.distance;
    EXPECT_EQ(ArrivedForClosing(o, p), c.closing) << c.distance;
  }
}

}  // namespace
}  // namespace toybox::trading
