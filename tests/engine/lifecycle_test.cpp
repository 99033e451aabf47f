#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

// Writes every lifecycle call into a shared journal.
class Probe : public tb::Component {
 public:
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
  EXPECT_EQ(journal, (Journal{"p.created", "p.enabled"}));
  t.Frames(1);
  EXPECT_EQ(journal, (Journal{"p.created", "p.enabled", "p.start", "p.update"}));
  journal.clear();
  GetParam().act(t, o, *p);
  EXPECT_EQ(journal, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, LifecycleTable,
    ::testing::Values(
        LifecycleCase{"next_frame_updates_only",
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
                        p.SetEnabled(false);
                        t.Frames(1);
                        p.SetEnabled(true);
                      },
                      {"p.disabled", "p.enabled"}},
        LifecycleCase{"destroy_waits_for_frame_end",
                      [](TestWorld& t, tb::GameObject& o, Probe& p) {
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
  one.world.Statics<StaticsA>().value = 5;
  EXPECT_EQ(one.world.Statics<StaticsA>().value, 5);
  EXPECT_EQ(two.world.Statics<StaticsA>().value, 0);
}

}  // namespace
