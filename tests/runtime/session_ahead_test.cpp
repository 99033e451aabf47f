// A front end may register the component types and read the content before it opens the
// session (the browser page does each in a task of its own): the session then plays exactly
// as one that did both itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content.h"
#include "engine/registry.h"
#include "register_game.h"
#include "runtime/session.h"

namespace toybox::runtime {
namespace {

Options Headless() {
  Options o;
  o.headless = true;
  o.offline = true;
  o.seed = 7;
  o.content = std::string(TOYBOX_SOURCE_DIR) + "/content";
  return o;
}

// The trace of the session's start and its first two seconds.
std::vector<std::string> Play(Session::Ahead ahead) {
  Session::Setup setup;
  setup.register_types = RegisterGame;
  std::string error;
  auto session = Session::Open(Headless(), Script{}, setup, std::move(ahead), &error);
  EXPECT_TRUE(session) << error;
  if (!session) return {};
  session->world().trace().KeepLines(true);
  EXPECT_TRUE(session->Start(&error)) << error;
  for (int i = 0; i < 120; ++i) EXPECT_TRUE(session->Frame(1.0 / 60.0, &error)) << error;
  std::vector<std::string> out;
  for (const auto& line : session->world().trace().lines()) out.push_back(line.dump());
  return out;
}

TEST(SessionAhead, ContentReadBeforeTheOpenPlaysAsContentTheOpenReads) {
  Session::Ahead ahead;
  ahead.registry = std::make_unique<tb::ComponentRegistry>();
  RegisterGame(*ahead.registry);
  std::string error;
  ahead.content = tb::Content::Load(Headless().content, *ahead.registry, &error);
  ASSERT_TRUE(ahead.content) << error;
  const std::vector<std::string> read_ahead = Play(std::move(ahead));
  const std::vector<std::string> read_at_open = Play({});
  EXPECT_GT(read_at_open.size(), 5u);
  EXPECT_TRUE(read_ahead == read_at_open);

  // Content without the registry it was read with cannot be checked against it: refused.
  Session::Ahead orphan;
  tb::ComponentRegistry other;
  RegisterGame(other);
  orphan.content = tb::Content::Load(Headless().content, other, &error);
  ASSERT_TRUE(orphan.content) << error;
  EXPECT_FALSE(Session::Open(Headless(), Script{}, Session::Setup{}, std::move(orphan), &error));
  EXPECT_NE(error.find("registry"), std::string::npos) << error;
}

}  // namespace
}  // namespace toybox::runtime
