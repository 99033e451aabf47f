// One hand of the trading duel. The same per-frame state machine runs on both hands; the
// object's tag gives the role: "myhand" for the player, "enem" for the computer. Each hand
// finds the other by tag whenever it needs it, and reads and writes its flags directly.
//
// A hand fetches item copies onto its pile, or makes the add, deal or end gesture, and then
// returns to where it started; when the player hand is back, the computer decides its answer
// (enemcheck). Both hands agreeing starts the winning close; the player's end gesture starts
// the losing one. The close sends the right hand and both piles across the table.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <string_view>

#include "engine/component.h"
#include "engine/sequence.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class handctr : public tb::Component {
 public:
  static constexpr const char* kTypeName = "handctr";
  static void Register(tb::ComponentRegistry& r);

  // Where the n-th copy of a pile goes (counted from 0), from the pile's fetch point.
  static glm::vec3 PileSlot(const glm::vec3& point, const glm::vec3& step, std::size_t n);

  // The hand on the active object with this tag, or null.
  static handctr* WithTag(tb::World& world, std::string_view tag);

  bool go = false;           // a fetch is wanted or under way
  bool add = false;          // an add gesture is wanted or under way
  bool deal = false;         // a deal gesture is wanted or under way
  bool end = false;          // an end gesture is wanted or under way; stays set after it
  std::int32_t objinst = 0;  // the item template to fetch
  tb::ObjectRef tr;          // the fetch point
  float speed = 0.0f;        // units per second, for every move of this hand
  bool goback = false;       // returning to the start
  glm::vec3 startpos{0.0f};  // world position before the first frame
  float score = 0.0f;        // kept for the content; nothing reads it
  tb::ObjectRef item;        // the pile: fetched copies become its children
  // World offset from one copy of the pile to the next (x: along a row, y: to the next row);
  // 0 puts every copy on the fetch point.
  glm::vec3 pileStep{0.0f};
  bool firstime = false;               // has fetched (computer: has answered) at least once
  bool doadd = false;                  // computer: the player asked for another item
  bool gooddeal = false;               // this hand agrees to the trade
  tb::ObjectRef addtr, dealtr, endtr;  // where the gestures go
  bool stopall = false;                // player: the duel is over, only the close runs
  bool scdmove = false;                // the right hand has reached the first waypoint
  tb::ObjectRef righthand;             // performs the closing move
  tb::ObjectRef firstgo, secondgo;     // the closing move's waypoints
  // Computer: the sign it shows (a cross with a short sound, set off as the object comes up)
  // when it turns down the player's deal and asks for more, for kRefusedSeconds.
  tb::ObjectRef refused;
  static constexpr float kRefusedSeconds = 0.9f;
  bool move = false;          // cleared when a return ends; nothing reads it
  bool soundonetime = false;  // the closing sounds and ending sequence have started

  bool is_player() const;

  // The computer's answer; the player hand calls it on the computer hand when it is back.
  void enemcheck();
  // Ending sequences, started by the player hand's close.
  tb::Sequence wingame();
  tb::Sequence losegame();
  tb::Sequence ShowRefused();

 protected:
  void Start() override;
  void Update() override;

 private:
  enum class Outcome { Win, Lose };
  // Moves `mover` one step toward `target`'s current world position at this hand's speed.
  void StepObject(tb::GameObject& mover, const glm::vec3& target) const;
  void Fetch();
  void AddGesture();
  void DealGesture();
  void EndGesture();
  void Close(Outcome outcome);
  void PlaySound(const char* name);
  std::uint32_t refusals_ = 0;  // the latest refusal's sign is the one that hides it
};

}  // namespace toybox
