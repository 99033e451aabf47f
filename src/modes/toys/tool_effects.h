// The drag tools' effects, chosen by the tool's object name (compared exactly). Child N is
// the tool's N-th direct child; a missing child or part is skipped.
//
//   name                 press                                release
//   "b1" ... "b6"        child 1 particles play; show child 0  stop them; hide child 0
//   "pipe", "pipe1"      child 0 particles play; show child 1  stop them; hide child 1
//   "Teuser"             child 0: restart "Rotate"             child 0: pause
//   "Soap"               child 0 particles play                stop them
//   "Blower"             show child 0; child 0: restart        child 0: pause (stays shown);
//                        "Rotate1"; child 1 box collider on    child 1 box collider off
//   "Picker"             child 0: restart "Rotate1"            child 0: pause
//   "Bottle"             child 0 particles play; child 1 box   stop them; child 1 box
//                        collider on                           collider off
//   "nailcutter"         child 0 of child 0: restart "Rotate"  child 0 of child 0: pause
//   "brush"              show child 0; its particles play      hide child 0; stop them
//   "Mainbottle"         child 0 particles play                stop them
//   "Knife"              nothing                               the tool's own tweens: pause
//   "tube"               nothing                               hide child 0
//   "Mixer"              nothing                               (the drag tool puts it at
//                                                              local 0 after its return)
#pragma once

#include <string_view>

namespace tb {
class GameObject;
}

namespace toybox::toys {

// The light bulbs "b1" to "b6", whose press effects come before the pivot grab.
bool IsBulbTool(std::string_view name);
// Press effects of the tool's row, if it has one. `bulbs` picks the "b1" to "b6" rows
// (true) or every other row (false), so the caller can put the pivot grab between them.
void PressEffects(tb::GameObject& tool, bool bulbs);
// Release effects of the tool's row, if it has one.
void ReleaseEffects(tb::GameObject& tool);

}  // namespace toybox::toys
