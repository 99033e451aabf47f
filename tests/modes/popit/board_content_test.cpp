#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/physics.h"
#include "popit_world.h"

extern char** environ;

namespace toybox::testing {
namespace {

namespace fs = std::filesystem;

// Everything under `root` (inactive objects too), depth first.
void Walk(tb::GameObject& root, std::vector<tb::GameObject*>& out) {
  out.push_back(&root);
  for (std::size_t i = 0; i < root.child_count(); ++i) Walk(*root.child(i), out);
}

bool Under(const tb::GameObject* o, const tb::GameObject* root) {
  for (; o; o = o->parent()) {
    if (o == root) return true;
  }
  return false;
}

// What the content promises about every board: the counts its handlers wait for are the
// numbers of bubbles that can really pop and pieces that can really lock.
TEST(PopitBoards, EveryBoardCountsWhatCanReallyPopAndLock) {
  PopitWorld w;
  const auto& boards = w.game().allFidgets;
  ASSERT_GE(boards.size(), 46u);
  std::set<tb::GameObject*> distinct;
  for (std::size_t b = 0; b < boards.size(); ++b) {
    SCOPED_TRACE("board " + std::to_string(b));
    tb::GameObject* board = boards[b].get();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(distinct.insert(board).second);
    std::vector<tb::GameObject*> all;
    Walk(*board, all);
    auto* handler = board->GetComponent<LevelHandling>();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->Puzzle && handler->popIt && handler->objectImages);
    ASSERT_TRUE(handler->shakeObj && handler->shakeObj->Has("shake"));
    ASSERT_TRUE(handler->fidgetMaterial);

    // Pieces: an ID of 1 to 7, a box collider, a point, and exactly one place of its tag.
    int lockable = 0;
    std::set<int> ids;
    for (tb::GameObject* o : all) {
      auto* piece = o->GetComponent<ObjectDragging>();
      if (!piece) continue;
      EXPECT_TRUE(Under(o, handler->Puzzle.get()));
      const std::string tag(ObjectDragging::PlaceTag(piece->ID));
      int places = 0;
      for (tb::GameObject* p : all) {
        if (p->CompareTag(tag) && p->GetComponent<tb::BoxCollider>() &&
            p->GetComponent<tb::BoxCollider>()->isTrigger && p->GetComponent<tb::SpriteRenderer>())
          ++places;
      }
      const bool ok = !tag.empty() && places == 1 && piece->point &&
                      Under(piece->point.get(), board) && o->GetComponent<tb::BoxCollider>() &&
                      !o->GetComponent<tb::BoxCollider>()->isTrigger;
      EXPECT_TRUE(ok) << o->name();
      // A press on a piece lying over a place must find the piece, not the place.
      for (tb::GameObject* p : all) {
        if (!p->CompareTag(tag) || !o->GetComponent<tb::BoxCollider>()) continue;
        EXPECT_LT(o->GetComponent<tb::BoxCollider>()->WorldBounds().min.z,
                  p->GetComponent<tb::BoxCollider>()->WorldBounds().min.z)
            << o->name();
      }
      EXPECT_TRUE(ids.insert(piece->ID).second) << "two pieces with ID " << piece->ID;
      lockable += ok;
    }
    EXPECT_GE(lockable, 2);
    EXPECT_LE(lockable, 7);
    EXPECT_EQ(handler->totalElements, lockable);

    // Bubbles: the set's list holds every bubble of the board once, each with a collider
    // and a raised mesh; the count to pop is the list's length.
    auto* set = board->GetComponentInChildren<FidgetManager>(true);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->anim && set->anim->Has("11") && set->anim->Has("22"));
    std::set<tb::GameObject*> listed;
    for (const auto& ref : set->fidgetBubble) {
      ASSERT_TRUE(ref);
      EXPECT_TRUE(listed.insert(ref.get()).second) << ref->name() << " listed twice";
    }
    int poppable = 0;
    for (tb::GameObject* o : all) {
      if (!o->GetComponent<PopDown2>()) continue;
      const bool ok = listed.count(o) && Under(o, handler->popIt.get()) &&
                      o->GetComponent<tb::SphereCollider>() &&
                      o->GetComponent<tb::MeshRenderer>() &&
                      !o->GetComponent<PopDown2>()->confetiParticles.empty();
      EXPECT_TRUE(ok) << o->name();
      poppable += ok;
    }
    EXPECT_EQ(static_cast<int>(listed.size()), poppable);
    EXPECT_EQ(set->totalBubbles, poppable);
  }
}

// Every board played through as a player would: pieces dragged onto their places, a
// colour, one slide over every bubble, and the level-complete screen 2.5 s later.
TEST(PopitBoards, EveryBoardPlaysFromPuzzleToLevelComplete) {
  PopitWorld w(0, /*tutorial_done=*/true);
  const int boards = static_cast<int>(w.game().allFidgets.size());
  for (int b = 0; b < boards; ++b) {
    SCOPED_TRACE("board " + std::to_string(b));
    if (b > 0) w.Reload(b);
    w.PlayToPopping(b % 8);
    ASSERT_EQ(w.handler().elementCount, w.handler().totalElements);
    ASSERT_TRUE(w.handler().popIt->active_self());
    w.Slide(w.Bubbles());
    for (const auto& bubble : FidgetManager::instance(w.t.world)->fidgetBubble) {
      EXPECT_TRUE(bubble->GetComponent<PopDown2>()->oneTime) << bubble->name();
    }
    w.t.Seconds(2.6);
    EXPECT_TRUE(w.game().levelComplete->active_self());
  }
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The generated content is committed; it must be what the generator writes now.
TEST(PopitBoards, GeneratedContentIsFresh) {
  const fs::path content = fs::path(TOYBOX_SOURCE_DIR) / "content";
  const fs::path out = fs::temp_directory_path() / ("toybox_gen_popit_" + std::to_string(getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  // The generator runs as its own process, with no shell between. The build's Python may be
  // one the user running the tests cannot run (another user's own install); then the first
  // python3 on PATH does the same job.
  const bool built_python_runs = access(TOYBOX_PYTHON, X_OK) == 0;
  const std::string python = built_python_runs ? TOYBOX_PYTHON : "python3";
  const std::string script = (content / "tools" / "gen_popit.py").string();
  const std::string out_dir = out.string();
  std::vector<std::string> args = {python, script, "--out", out_dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    fs::remove_all(out);
    GTEST_SKIP() << "no Python to run the generator: neither " << TOYBOX_PYTHON
                 << " nor python3 on PATH";
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), out);
    EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(content / rel))
        << rel << " is stale: run python3 content/tools/gen_popit.py";
    ++files;
  }
  EXPECT_GE(files, 3);
  fs::remove_all(out);
}

}  // namespace
}  // namespace toybox::testing
