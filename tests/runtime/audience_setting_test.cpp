// Where a run's audience comes from: the content's build.json, then --audience (any of the
// three), or a page's audience= parameter, which may bring more of the families treatment
// than the build has and never less.
#include <gtest/gtest.h>

#include "runtime/session.h"
#include "support/content_root.h"

namespace toybox::runtime {
namespace {

struct Setting {
  const char* build;  // build.json's "audience", or null for none
  const char* asked;  // the option or page parameter; "" for none
  bool page;          // asked by a page's address
  const char* plays;  // the audience played, or null when the run refuses to open
};

TEST(AudienceSetting, BuildThenOptionThenPageThatMayOnlyRaise) {
  const Setting cases[] = {
      {nullptr, "", false, "general"},
      {"children", "", false, "children"},
      {"mixed", "general", false, "general"},  // the developer's option: any of the three
      {"general", "children", true, "children"},
      {"general", "mixed", true, "mixed"},
      {"mixed", "children", true, "children"},
      {"children", "general", true, "children"},  // a page never lowers it
      {"children", "mixed", true, "children"},
      {"mixed", "kids", true, "mixed"},  // nor turns it into nonsense
      {"general", "kids", false, nullptr},
      {"everyone", "", false, nullptr},
  };
  for (const Setting& c : cases) {
    SCOPED_TRACE(std::string(c.build ? c.build : "-") + " " + c.asked + (c.page ? " page" : ""));
    tb::testing::ContentRoot root("audience-setting");
    root.Write("build.json",
               std::string(R"({"scenes": ["A"])") +
                   (c.build ? std::string(R"(, "audience": ")") + c.build + "\"" : "") + "}");
    root.Write("scenes/A.json", R"({"objects": []})");
    Options o;
    o.headless = true;
    o.content = root.dir().string();
    o.audience = c.asked;
    o.audience_may_only_raise = c.page;
    std::string error;
    auto session = Session::Open(o, Script{}, Session::Setup{}, &error);
    if (!c.plays) {
      EXPECT_FALSE(session);
      EXPECT_NE(error.find("audience"), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(session) << error;
    session->world().trace().KeepLines(true);
    ASSERT_TRUE(session->Start(&error)) << error;
    const auto& first = session->world().trace().lines().front();
    EXPECT_EQ(first["kind"], "audience");
    EXPECT_EQ(first["audience"], c.plays);
  }
}

}  // namespace
}  // namespace toybox::runtime
