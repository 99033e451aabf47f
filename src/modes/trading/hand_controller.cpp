/*
 * Drives the trading duel as a set of flags that Update turns into movement, one activity at a
 * time for each hand. A request flag sends the hand to its target; arrival clears it and sets
 * goback, except after the end gesture, which leads straight into the losing close. When the
 * player's hand lands back at startpos, it calls enemcheck on the computer's hand, which raises
 * that hand's own request flag. The player's hand alone checks for agreement on both sides and
 * runs the close, frame by frame, while a sequence times the particles and panels.
 */
#include "modes/trading/hand_controller.h"

#include <glm/gtc/quaternion.hpp>
#include <string>

#include "app/sound_manager.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "modes/trading/hand_step.h"
#include "modes/trading/progress_store.h"
#include "modes/trading/trading_keys.h"
#include "modes/trading/trading_screen.h"

namespace toybox {

using trading::ArrivedExactly;
using trading::ArrivedForClosing;
using trading::ArrivedForGesture;

namespace {
constexpr double kWinParticlesDelay = 0.3;  // seconds from the close to the particles
constexpr double kWinPanelDelay = 2.5;      // then to the win panel
constexpr double kLosePanelDelay = 1.5;

UiManager* Screen(tb::World& world) {
  return world.FindObjectOfType<UiManager>();
}
}  // namespace

handctr* handctr::WithTag(tb::World& world, std::string_view tag) {
  tb::GameObject* o = world.FindWithTag(tag);
  return o ? o->GetComponent<handctr>() : nullptr;
}

bool handctr::is_player() const {
  return object().CompareTag(trading::kPlayerHandTag);
}

// Replaces any startpos loaded from content, so a hand returns to wherever it stands when Start
// runs.
void handctr::Start() {
  startpos = transform().position();
}

void handctr::PlaySound(const char* name) {
  // The sound player is expected alive in the trading scene; a run without one stays silent
  // rather than failing.
  if (SoundManager* player = SoundManager::instance(world())) player->Play(name);
}

void handctr::StepObject(tb::GameObject& mover, const glm::vec3& target) const {
  tb::Transform& t = mover.transform();
  t.SetPosition(trading::StepToward(t.position(), target, speed * world().delta_time()));
}

void handctr::Update() {
  if (is_player()) {
    handctr* computer = WithTag(world(), trading::kComputerHandTag);
    // enemcheck sets the computer's gooddeal as it requests the deal gesture, so the close can
    // begin before the computer's hand reaches its deal point.
    if (gooddeal && computer && computer->gooddeal) {
      stopall = true;
      Close(Outcome::Win);
    }
    if (stopall) {
      // EndGesture leaves end set along with stopall, which brings every later frame here to carry
      // the losing close onward.
      if (end) Close(Outcome::Lose);
      return;
    }
  } else if (stopall) {
    return;
  }

  // The return runs ahead of the requests below, and they wait while goback is set. A request
  // raised during the return keeps its flag and starts once the hand is home, possibly in the same
  // frame.
  if (goback) {
    StepObject(object(), startpos);
    if (ArrivedExactly(transform().position(), startpos)) {
      goback = false;
      if (is_player()) {
        if (handctr* computer = WithTag(world(), trading::kComputerHandTag)) computer->enemcheck();
      }
      move = false;
    }
  }

  // Fetching comes first: an item button pressed during a gesture fetches at once, and the
  // gesture, still flagged, resumes after the return.
  if (go) {
    if (!goback && !end) Fetch();
  } else if (add) {
    if (deal) return;
    if (!goback && !end) AddGesture();
  } else if (deal) {
    if (!goback && !end) DealGesture();
  } else if (end && !goback) {
    EndGesture();
  }
}

glm::vec3 handctr::PileSlot(const glm::vec3& point, const glm::vec3& step, std::size_t n) {
  // A row of kPileRow copies fanning out from the point, right, left, further right, ...;
  // then the next row one step.y on. Every copy stays in sight instead of hiding the last.
  constexpr std::size_t kPileRow = 7;
  const std::size_t in_row = n % kPileRow;
  // Worked example: n = 10 gives in_row 3 and row 1, so side is (4 / 2) * 1 = 2: two steps right
  // in the second row. n = 11 gives side -2, its mirror.
  const float side = static_cast<float>((in_row + 1) / 2) * (in_row % 2 ? 1.0f : -1.0f);
  const float row = static_cast<float>(n / kPileRow);
  return point + glm::vec3(side * step.x, row * step.y, row * step.z);
}

void handctr::Fetch() {
  // Any fetch withdraws both hands' agreement, since the piles are about to change. This happens
  // from the first frame of the move, before the item arrives.
  gooddeal = false;
  if (handctr* computer = WithTag(world(), trading::kComputerHandTag)) computer->gooddeal = false;
  tb::GameObject* point = tr.get();
  if (!point) return;
  const glm::vec3 target = point->transform().position();
  StepObject(object(), target);
  if (!ArrivedExactly(transform().position(), target)) return;

  PlaySound("move");
  go = false;
  firstime = true;
  gamemanager* store = gamemanager::instance(world());
  // Without a store the count is 0, so the range check below rejects every index and store is not
  // dereferenced.
  const auto templates = store ? static_cast<std::int32_t>(store->obj.size()) : 0;
  if (!is_player()) objinst = world().random().Range(0, templates);
  // An index the store does not hold (a button bound past the list) fetches nothing; the
  // hand still returns so the duel goes on.
  if (objinst >= 0 && objinst < templates) {
    tb::GameObject* pile = item.get();
    // Counted before the copy is added, so the count is also the new copy's slot: a pile of 3 puts
    // it in slot 3.
    const std::size_t held = pile ? pile->transform().child_count() : 0;
    world().Instantiate(store->obj[static_cast<std::size_t>(objinst)].name,
                        PileSlot(target, pileStep, held), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), pile);
  } else {
    world().log().Warning("TRADING: no item template " + std::to_string(objinst) + " to fetch");
  }
  goback = true;
  // Comes after the copy has joined the pile, so the new item's worth counts in the bar that
  // enemcheck later reads.
  if (UiManager* screen = Screen(world())) screen->scorecal();
}

void handctr::AddGesture() {
  gooddeal = false;
  tb::GameObject* point = addtr.get();
  if (!point) return;
  const glm::vec3 target = point->transform().position();
  StepObject(object(), target);
  if (!ArrivedForGesture(transform().position(), target)) return;

  gooddeal = false;
  PlaySound("tap");
  world().log().Info("add");
  add = false;
  goback = true;
  if (is_player()) {
    // Only leaves a request; enemcheck acts on it once the player's hand is back.
    if (handctr* computer = WithTag(world(), trading::kComputerHandTag)) computer->doadd = true;
  }
}

void handctr::DealGesture() {
  PlaySound("tap");
  tb::GameObject* point = dealtr.get();
  if (!point) return;
  const glm::vec3 target = point->transform().position();
  StepObject(object(), target);
  if (!ArrivedForGesture(transform().position(), target)) return;

  // If the computer already agrees, the player's next Update starts the winning close without
  // waiting for the return. Otherwise enemcheck decides once the hand is home.
  gooddeal = true;
  world().log().Info("deal");
  deal = false;
  goback = true;
}

void handctr::EndGesture() {
  PlaySound("tap");
  tb::GameObject* point = endtr.get();
  if (!point) return;
  const glm::vec3 target = point->transform().position();
  StepObject(object(), target);
  if (!ArrivedForGesture(transform().position(), target)) return;

  // No goback here: the hand stays put, and from the next frame the player's Update runs only the
  // close.
  stopall = true;
  deal = false;
}

// Called every frame of the close. If the right hand or either waypoint is missing it does nothing
// at all, so no sound or ending panel follows either.
void handctr::Close(Outcome outcome) {
  tb::GameObject* hand = righthand.get();
  tb::GameObject* first = firstgo.get();
  tb::GameObject* second = secondgo.get();
  if (!hand || !first || !second) return;

  // scdmove latches the first waypoint as reached. Without it, the hand would be pulled back there
  // as soon as it set off for the second.
  if (!scdmove) StepObject(*hand, first->transform().position());
  if (ArrivedForClosing(hand->transform().position(), first->transform().position())) {
    scdmove = true;
  }
  if (!scdmove) return;

  const glm::vec3 target = second->transform().position();
  StepObject(*hand, target);
  if (UiManager* screen = Screen(world())) {
    if (tb::GameObject* pile = screen->enemitem.get()) StepObject(*pile, target);
    if (tb::GameObject* pile = screen->playeritem.get()) StepObject(*pile, target);
  }

  // The movement above repeats each frame, but the sounds and the ending sequence must start once.
  if (soundonetime) return;
  soundonetime = true;
  if (outcome == Outcome::Win) {
    PlaySound("deal");
    PlaySound("win");
    StartSequence(wingame());
  } else {
    PlaySound("end");
    StartSequence(losegame());
  }
}

void handctr::enemcheck() {
  // The computer's first answer is a fetch, whatever the player did. A doadd already set survives
  // this and brings another fetch at the next check.
  if (!firstime) {
    firstime = true;
    gooddeal = false;
    go = true;
    return;
  }
  if (doadd) {
    go = true;
    doadd = false;
    gooddeal = false;
    return;
  }
  // scorecal sets the fill to enemscore - playerscore + 1. Piles worth 0.5 (computer) and 0.7
  // (player) give 0.8, and the computer deals; with the player at 0.55 the fill is 0.95, and it
  // asks for more.
  UiManager* screen = Screen(world());
  tb::Image* image = screen ? screen->bar.get() : nullptr;
  if (!image) return;
  // Widened before the comparison: a 32-bit fill of 0.9 is 0.89999998, which is below 0.9.
  if (static_cast<double>(image->fill_amount()) >= 0.9) {
    // The player's hand agrees to a deal the computer turns down: it shows so before it
    // asks for more, where otherwise an item would simply arrive.
    const handctr* player = WithTag(world(), trading::kPlayerHandTag);
    if (player && player->gooddeal && refused) StartSequence(ShowRefused());
    add = true;
    gooddeal = false;
  } else if (!gooddeal) {
    deal = true;
    gooddeal = true;
  }
}

tb::Sequence handctr::wingame() {
  co_await tb::seconds(kWinParticlesDelay);
  if (gamemanager* store = gamemanager::instance(world())) {
    if (tb::ParticleSystem* particles = store->p1.get()) particles->Play();
  }
  co_await tb::seconds(kWinPanelDelay);
  // Looked up after the wait rather than held across it, as the screen may have gone meanwhile.
  // The panel appears 0.3 + 2.5 = 2.8 s after the sequence starts.
  if (UiManager* screen = Screen(world())) {
    if (tb::GameObject* panel = screen->winpanel.get()) panel->SetActive(true);
  }
}

tb::Sequence handctr::losegame() {
  co_await tb::seconds(kLosePanelDelay);
  if (UiManager* screen = Screen(world())) {
    if (tb::GameObject* panel = screen->losepanel.get()) panel->SetActive(true);
  }
}

tb::Sequence handctr::ShowRefused() {
  tb::GameObject* sign = refused.get();
  if (!sign) co_return;
  // Numbers this showing so that an older one cannot hide the sign early. If a second refusal
  // comes at 0.5 s, the first wakes at 0.9 s, sees a newer number and leaves; the second hides the
  // sign at 1.4 s.
  const std::uint32_t mine = ++refusals_;
  sign->SetActive(false);  // a refusal while the last one shows starts it over
  sign->SetActive(true);
  co_await tb::seconds(kRefusedSeconds);
  if (mine != refusals_) co_return;
  if (tb::GameObject* still = refused.get()) still->SetActive(false);
}

void handctr::Register(tb::ComponentRegistry& r) {
  r.Add<handctr>(kTypeName)
      .Field("go", &handctr::go)
      .Field("add", &handctr::add)
      .Field("deal", &handctr::deal)
      .Field("end", &handctr::end)
      .Field("objinst", &handctr::objinst)
      .Field("pileStep", &handctr::pileStep)
      .Field("refused", &handctr::refused)
      .Field("tr", &handctr::tr)
      .Field("speed", &handctr::speed)
      .Field("goback", &handctr::goback)
      .Field("startpos", &handctr::startpos)
      .Field("score", &handctr::score)
      .Field("item", &handctr::item)
      .Field("firstime", &handctr::firstime)
      .Field("doadd", &handctr::doadd)
      .Field("gooddeal", &handctr::gooddeal)
      .Field("addtr", &handctr::addtr)
      .Field("dealtr", &handctr::dealtr)
      .Field("endtr", &handctr::endtr)
      .Field("stopall", &handctr::stopall)
      .Field("scdmove", &handctr::scdmove)
      .Field("righthand", &handctr::righthand)
      .Field("firstgo", &handctr::firstgo)
      .Field("secondgo", &handctr::secondgo)
      .Field("move", &handctr::move)
      .Field("soundonetime", &handctr::soundonetime)
      .Command("enemcheck", &handctr::enemcheck);
}

}  // namespace toybox
