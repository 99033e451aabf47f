/*
 * Pins down the order in which a world calls its components' lifecycle methods, and what lookups
 * and handles report as objects change state. Probe components append tagged entries to a journal
 * owned by the test; the test builds objects in a TestWorld, runs frames, and compares the journal
 * with the exact expected sequence. Where only later calls matter, a set-up frame runs first and
 * the journal is cleared, so that creation and start entries do not mix with the calls under test.
 * The last tests look at searches and at state kept per world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

// Writes every lifecycle call into a shared journal.
class Probe : public tb::Component {
 public:
  // The journal is borrowed, not owned, so several probes can share one and their entries
  // interleave in call order. The tag tells them apart, as in parent.update and child.update.
  explicit Probe(std::vector<std::string>* journal, std::string tag = "p")
      : journal_(journal), tag_(std::move(tag)) {}
  void Note(const std::string& what) { journal_->push_back(tag_ + "." + what); }

 protected:
  void Created() override { Note("created"); }
  void Enabled() override { Note("enabled"); }
  void Start() override { Note("start"); }
  void Update() override { Note("update"); }
  void Disabled() override { Note("disabled"); }
  void Destroyed() override { Note("destroyed"); }

 private:
  std::vector<std::string>* journal_;
  std::string tag_;
};

using Journal = std::vector<std::string>;

struct LifecycleCase {
  const char* name;
  // Acts on a world holding one probe `p` on object `o` (active, after one frame).
  void (*act)(TestWorld&, tb::GameObject& o, Probe& p);
  Journal expected;  // calls after the set-up frame
};

class LifecycleTable : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleTable, CallsHappenInOrder) {
  TestWorld t;
  Journal journal;
  auto& o = t.world.CreateObject("o");
  auto* p = o.AddComponent<Probe>(&journal);
  // On an active object AddComponent makes both calls before returning; start waits for the next
  // frame, where it comes just ahead of the first update.
  EXPECT_EQ(journal, (Journal{"p.created", "p.enabled"}));
  t.Frames(1);
  EXPECT_EQ(journal, (Journal{"p.created", "p.enabled", "p.start", "p.update"}));
  journal.clear();
  GetParam().act(t, o, *p);
  EXPECT_EQ(journal, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, LifecycleTable,
    ::testing::Values(LifecycleCase{"next_frame_updates_only",
                                    [](TestWorld& t, tb::GameObject&, Probe&) { t.Frames(1); },
                                    {"p.update"}},
                      LifecycleCase{"deactivate_disables_and_stops_updates",
                                    [](TestWorld& t, tb::GameObject& o, Probe&) {
                                      o.SetActive(false);
                                      t.Frames(2);
                                    },
                                    {"p.disabled"}},
                      LifecycleCase{"reactivate_enables_without_second_create_or_start",
                                    [](TestWorld& t, tb::GameObject& o, Probe&) {
                                      o.SetActive(false);
                                      o.SetActive(true);
                                      t.Frames(1);
                                    },
                                    {"p.disabled", "p.enabled", "p.update"}},
                      LifecycleCase{"component_flag",
                                    [](TestWorld& t, tb::GameObject&, Probe& p) {
                                      // The frame runs while the flag is off, so it adds no
                                      // update. Turning the flag back on calls enabled at once,
                                      // and no frame follows to add an update after it.
                                      p.SetEnabled(false);
                                      t.Frames(1);
                                      p.SetEnabled(true);
                                    },
                                    {"p.disabled", "p.enabled"}},
                      LifecycleCase{"destroy_waits_for_frame_end",
                                    [](TestWorld& t, tb::GameObject& o, Probe& p) {
                                      // Destroy only marks the object: the note lands first, the
                                      // object still gets its update in the coming frame, and
                                      // disabled and destroyed follow when that frame ends. The
                                      // second frame shows that nothing more is called.
                                      t.world.Destroy(o);
                                      p.Note("requested");
                                      t.Frames(1);
                                      t.Frames(1);
                                    },
                                    {"p.requested", "p.update", "p.disabled", "p.destroyed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lifecycle, InactiveObjectIsCreatedOnFirstActivationAndStartsNextFrame) {
  TestWorld t;
  Journal journal;
  auto& o = t.world.CreateObject("o");
  // Deactivating before the component is added holds back even created, which then arrives
  // together with enabled on activation.
  o.SetActive(false);
  o.AddComponent<Probe>(&journal);
  t.Frames(2);
  EXPECT_TRUE(journal.empty());
  o.SetActive(true);
  EXPECT_EQ(journal, (Journal{"p.created", "p.enabled"}));
  t.Frames(1);
  EXPECT_EQ(journal, (Journal{"p.created", "p.enabled", "p.start", "p.update"}));
}

TEST(Lifecycle, NeverEnabledComponentNeverStarts) {
  TestWorld t;
  Journal journal;
  auto& o = t.world.CreateObject("o");
  // An open build holds back enabled, which gives time to clear the component's flag. Without it,
  // AddComponent on this active object would journal p.enabled straight away. After EndBuild the
  // journal has created alone, and three frames add no start.
  t.world.BeginBuild();
  auto* p = o.AddComponent<Probe>(&journal);
  p->SetEnabled(false);
  t.world.EndBuild({&o});
  t.Frames(3);
  EXPECT_EQ(journal, (Journal{"p.created"}));
}

TEST(Lifecycle, ChildrenAreDestroyedFirstAndHandlesReadNone) {
  TestWorld t;
  Journal journal;
  auto& parent = t.world.CreateObject("parent");
  auto& child = t.world.CreateObject("child", &parent);
  parent.AddComponent<Probe>(&journal, "parent");
  child.AddComponent<Probe>(&journal, "child");
  tb::ObjectRef child_ref(&child);
  tb::Ref<Probe> probe_ref(child.GetComponent<Probe>());
  t.Frames(1);
  journal.clear();
  t.world.Destroy(parent);
  EXPECT_TRUE(child_ref);  // still readable until the frame ends
  t.Frames(1);
  // Updates run parent first, but teardown runs child first, and the child finishes both disabled
  // and destroyed before the parent begins.
  EXPECT_EQ(journal, (Journal{"parent.update", "child.update", "child.disabled", "child.destroyed",
                              "parent.disabled", "parent.destroyed"}));
  EXPECT_FALSE(child_ref);
  EXPECT_FALSE(probe_ref);
  // A new object reusing the slot does not revive the old handle.
  t.world.CreateObject("new");
  EXPECT_FALSE(child_ref);
}

TEST(Lifecycle, UpdatesRunInCreationOrder) {
  TestWorld t;
  Journal journal;
  for (const char* n : {"a", "b", "c"}) t.world.CreateObject(n).AddComponent<Probe>(&journal, n);
  t.Frames(1);
  journal.clear();
  t.Frames(1);
  EXPECT_EQ(journal, (Journal{"a.update", "b.update", "c.update"}));
}

// Switches another component on or off from its own update.
class Switcher : public tb::Component {
 public:
  Switcher(std::vector<std::string>* journal, bool on) : journal_(journal), on_(on) {}
  // Set by each test before its first frame, since Update uses it directly.
  tb::Component* target = nullptr;

 protected:
  void Update() override {
    // Noted before the switch, so the target's own enabled or disabled entry comes right after
    // this one.
    journal_->push_back(on_ ? "switch.on" : "switch.off");
    target->SetEnabled(on_);
  }

 private:
  std::vector<std::string>* journal_;
  bool on_;
};

// The passes walk lists of live components; they must behave as a walk of every component
// in creation order that looks at each one as it stands when reached.
TEST(Lifecycle, SwitchingOnDuringThePassFollowsCreationOrder) {
  TestWorld t;
  Journal journal;
  auto* early = t.world.CreateObject("early").AddComponent<Probe>(&journal, "early");
  auto& mid = t.world.CreateObject("mid");
  auto* on_early = mid.AddComponent<Switcher>(&journal, true);
  auto* on_late = mid.AddComponent<Switcher>(&journal, true);
  auto* late = t.world.CreateObject("late").AddComponent<Probe>(&journal, "late");
  on_early->target = early;
  on_late->target = late;
  // The set-up frame gets start out of the way; the switchers find both targets already on.
  // Turning the probes off afterwards gives the next frame something to switch.
  t.Frames(1);
  early->SetEnabled(false);
  late->SetEnabled(false);
  journal.clear();
  t.Frames(1);
  // Both come on during the switchers' updates: late, after them in creation order, is
  // updated this frame; early, already passed, from the next.
  EXPECT_EQ(journal,
            (Journal{"switch.on", "early.enabled", "switch.on", "late.enabled", "late.update"}));
  journal.clear();
  t.Frames(1);
  // Both targets are already on here, so SetEnabled(true) adds no second enabled entry.
  EXPECT_EQ(journal, (Journal{"early.update", "switch.on", "switch.on", "late.update"}));
}

TEST(Lifecycle, SwitchingOffDuringThePassSkipsTheRestOfTheFrame) {
  TestWorld t;
  Journal journal;
  auto* off = t.world.CreateObject("first").AddComponent<Switcher>(&journal, false);
  auto* late = t.world.CreateObject("late").AddComponent<Probe>(&journal, "late");
  off->target = late;
  t.Frames(1);
  // The start pass is over before updates begin, so late.start comes ahead of switch.off even
  // though late was created second. Its update never comes because it is off by the time the
  // update pass reaches it.
  EXPECT_EQ(journal,
            (Journal{"late.created", "late.enabled", "late.start", "switch.off", "late.disabled"}));
}

TEST(Lifecycle, InactiveObjectsAreNotInThePasses) {
  TestWorld t;
  Journal journal;
  auto& board = t.world.CreateObject("board");
  for (int i = 0; i < 50; ++i) {
    t.world.CreateObject("bubble", &board).AddComponent<Probe>(&journal, "b");
  }
  t.Frames(1);
  // Comparing against this count rather than a fixed number leaves room for whatever else the
  // world updates; only the drop of 50 matters.
  const std::size_t with_board = t.world.update_count();
  board.SetActive(false);
  t.Frames(1);
  EXPECT_EQ(t.world.update_count(), with_board - 50);
  EXPECT_EQ(t.world.start_pending_count(), 0u);
  board.SetActive(true);
  journal.clear();
  t.Frames(1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "b.update"), 50);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "b.start"), 0);
}

TEST(Lifecycle, FindByTagFollowsRetagsActivityAndDestruction) {
  TestWorld t;
  auto& a = t.world.CreateObject("a");
  auto& b = t.world.CreateObject("b");
  auto& c = t.world.CreateObject("c");
  auto& under = t.world.CreateObject("under", &a);
  for (auto* o : {&a, &b, &c, &under}) o->SetTag("Bubble");
  using List = std::vector<tb::GameObject*>;
  EXPECT_EQ(t.world.FindAllWithTag("Bubble"), (List{&a, &b, &c, &under}));
  a.SetActive(false);  // takes `under` with it
  EXPECT_EQ(t.world.FindWithTag("Bubble"), &b);
  b.SetTag("Popped");
  EXPECT_EQ(t.world.FindAllWithTag("Bubble"), (List{&c}));
  EXPECT_EQ(t.world.FindAllWithTag("Popped"), (List{&b}));
  b.SetTag("Bubble");  // back in its place in creation order, not at the end
  a.SetActive(true);
  EXPECT_EQ(t.world.FindAllWithTag("Bubble"), (List{&a, &b, &c, &under}));
  t.world.Destroy(b);
  // A destroyed object leaves tag searches at once, unlike handles, which still read it until the
  // frame ends.
  EXPECT_EQ(t.world.FindAllWithTag("Bubble"), (List{&a, &c, &under}));  // on its way out
  t.Frames(1);
  EXPECT_EQ(t.world.FindAllWithTag("Bubble"), (List{&a, &c, &under}));
  // b carried this tag for a while, so a leftover entry from before the second retag would show up
  // here.
  EXPECT_EQ(t.world.FindWithTag("Popped"), nullptr);
  EXPECT_EQ(t.world.FindWithTag("Nothing"), nullptr);
}

TEST(Lifecycle, FindsSeeOnlyActiveObjects) {
  TestWorld t;
  Journal journal;
  auto& a = t.world.CreateObject("thing");
  a.SetTag("Player");
  a.AddComponent<Probe>(&journal);
  EXPECT_EQ(t.world.Find("thing"), &a);
  EXPECT_EQ(t.world.FindWithTag("Player"), &a);
  EXPECT_EQ(t.world.FindObjectOfType<Probe>(), a.GetComponent<Probe>());
  a.SetActive(false);
  EXPECT_EQ(t.world.Find("thing"), nullptr);
  EXPECT_EQ(t.world.FindWithTag("Player"), nullptr);
  EXPECT_EQ(t.world.FindObjectOfType<Probe>(), nullptr);
}

struct StaticsA {
  int value = 0;
};

TEST(Lifecycle, ClassWideStateIsPerWorld) {
  TestWorld one, two;
  // Statics hands back the same instance for a type on each call within one world, so the next
  // read sees this write; the second world has its own, still at the default 0.
  one.world.Statics<StaticsA>().value = 5;
  EXPECT_EQ(one.world.Statics<StaticsA>().value, 5);
  EXPECT_EQ(two.world.Statics<StaticsA>().value, 0);
}

}  // namespace
