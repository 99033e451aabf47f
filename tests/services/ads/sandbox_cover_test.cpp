// The sandbox as a phone presents full-screen ads and the consent form: one at a time, a
// later one waiting for the one on screen, the game paused underneath, a waiting one dropped
// when the scene that asked for it goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/ads/ad_screen.h"
#include "services/ads/sandbox_ad_networks.h"
#include "support/test_world.h"

namespace tb::ads {
namespace {

using tb::testing::TestWorld;

// Two empty scenes, so a test can unload the one that asked.
class TwoScenes : public SceneSource {
 public:
  const std::vector<std::string>& SceneNames() const override { return names_; }
  void Instantiate(World&, int) override {}
  GameObject* InstantiateTemplate(World&, std::string_view, GameObject*,
                                  const std::function<void(GameObject&)>&) override {
    return nullptr;
  }

 private:
  std::vector<std::string> names_ = {"A", "B"};
};

SandboxSettings QuickSettings() {
  SandboxSettings s;
  s.default_unit.latency = 0.1;
  s.full_screen_seconds = 1.0;
  s.consent_latency = 0.1;
  s.consent_status = ConsentStatus::Required;
  return s;
}

// Something that covers the whole screen: a full-screen format, or "consent_form".
class Cover {
 public:
  Cover(AdSandbox& sandbox, TestWorld& t, std::string kind) : kind_(std::move(kind)) {
    if (kind_ == "consent_form") {
      sandbox.consent().LoadConsentForm(
          [this](std::shared_ptr<ConsentForm> form, std::optional<FormError>) { form_ = form; });
    } else {
      sandbox.primary().Load(
          Format(), "unit/" + kind_, AdRequest{},
          [this](std::shared_ptr<FullScreenAd> ad, std::optional<AdError>) { ad_ = ad; });
    }
    t.Seconds(0.2);
  }
  void Show() {
    if (form_) {
      form_->Show([this](std::optional<FormError> e) { answered_ = !e; });
    } else {
      ASSERT_TRUE(ad_);
      ad_->events.OnAdFullScreenContentFailed = [this](const AdError&) { failed_ = true; };
      ad_->Show();
    }
  }
  AdFormat Format() const {
    if (kind_ == "interstitial") return AdFormat::Interstitial;
    if (kind_ == "rewarded") return AdFormat::Rewarded;
    return AdFormat::AppOpen;
  }
  const std::string& kind() const { return kind_; }
  FullScreenAd* ad() const { return ad_.get(); }
  bool answered() const { return answered_; }
  bool failed() const { return failed_; }

 private:
  std::string kind_;
  std::shared_ptr<FullScreenAd> ad_;
  std::shared_ptr<ConsentForm> form_;
  bool answered_ = false, failed_ = false;
};

class SandboxCover : public ::testing::Test {
 protected:
  SandboxCover() : sandbox(QuickSettings(), 1, [] { return true; }) {
    t.world.SetSceneSource(&scenes);
    t.world.LoadSceneNow(0);
    sandbox.Install(t.world);
  }
  // Steps of the trace for one cover: its format's ad lines, or the consent form's.
  std::vector<std::string> Steps(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& l : t.world.trace().lines()) {
      if (l["kind"] != "ad") continue;
      const bool form = kind == "consent_form" && l["network"] == "consent";
      if (form || l["format"] == kind) out.push_back(l["step"]);
    }
    return out;
  }
  std::vector<bool> Pauses() {
    std::vector<bool> out;
    for (const auto& l : t.world.trace().lines())
      if (l["kind"] == "pause") out.push_back(l["paused"].get<bool>());
    return out;
  }
  // Index of the first trace line of `kind`'s format with this step; -1 when none.
  int LineOf(const std::string& kind, const std::string& step) {
    const auto& lines = t.world.trace().lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto& l = lines[i];
      if (l["kind"] != "ad" || l["step"] != step) continue;
      if ((kind == "consent_form" && l["network"] == "consent") || l["format"] == kind)
        return static_cast<int>(i);
    }
    return -1;
  }

  TestWorld t;
  TwoScenes scenes;
  AdSandbox sandbox;
};

TEST_F(SandboxCover, AShowAskedForUnderACoverWaitsAndOpensOnceItCloses) {
  struct Case {
    const char* cover;
    const char* asked;
  };
  const Case cases[] = {
      {"app_open", "interstitial"},  // the interstitial owed from the last run
      {"consent_form", "interstitial"}, {"consent_form", "app_open"},
      {"interstitial", "rewarded"},     {"rewarded", "consent_form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cover) + " then " + c.asked);
    TestWorld& w = t;
    w.world.trace().Clear();
    Cover first(sandbox, w, c.cover);
    Cover second(sandbox, w, c.asked);
    first.Show();
    w.Frames(2);
    // A full-screen ad pauses the game; the consent form only keeps its input.
    const bool form = std::string(c.cover) == "consent_form";
    ASSERT_EQ(w.world.paused(), !form);
    ASSERT_EQ(w.world.input_blocked(), form);
    second.Show();
    w.Frames(2);
    const std::string wait = std::string(c.asked) == "consent_form" ? "form_waiting" : "waiting";
    EXPECT_GE(LineOf(c.asked, wait), 0);
    w.Seconds(3);  // both count down and close (or answer) on their own
    EXPECT_FALSE(w.world.paused());
    EXPECT_FALSE(first.failed());
    EXPECT_FALSE(second.failed());
    const std::string gone = std::string(c.cover) == "consent_form" ? "answered" : "closed";
    const std::string came = std::string(c.asked) == "consent_form" ? "answered" : "opened";
    ASSERT_GE(LineOf(c.cover, gone), 0);
    ASSERT_GE(LineOf(c.asked, came), 0);
    EXPECT_LT(LineOf(c.cover, gone), LineOf(c.asked, came));
    EXPECT_EQ(LineOf(c.asked, "failed_to_open"), -1);
    EXPECT_FALSE(w.world.input_blocked());
    // One pause from the first full-screen ad's arrival to the second's close: the hand-over
    // happens within one frame.
    EXPECT_EQ(Pauses(), (std::vector<bool>{true, false}));
  }
}

TEST_F(SandboxCover, AWaitingShowIsDroppedWhenItsSceneGoesAndStaysShowable) {
  Cover first(sandbox, t, "interstitial");
  Cover second(sandbox, t, "app_open");
  first.Show();
  t.Frames(1);
  second.Show();
  t.world.LoadScene("B");
  t.Seconds(3);
  EXPECT_EQ(Steps("app_open"),
            (std::vector<std::string>{"load", "loaded", "show", "waiting", "dropped"}));
  ASSERT_TRUE(second.ad());
  EXPECT_TRUE(second.ad()->CanShowAd());
  EXPECT_EQ(Pauses(), (std::vector<bool>{true, false}));
}

TEST_F(SandboxCover, ANewerShowOfTheSameFormatReplacesTheWaitingOne) {
  Cover cover(sandbox, t, "consent_form");
  Cover older(sandbox, t, "interstitial");
  Cover newer(sandbox, t, "interstitial");
  cover.Show();
  t.Frames(1);
  older.Show();
  newer.Show();
  t.Seconds(4);
  std::vector<std::string> steps = Steps("interstitial");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "dropped"), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "opened"), 1);
  EXPECT_TRUE(older.ad()->CanShowAd());
  EXPECT_FALSE(newer.ad()->CanShowAd());
}

TEST_F(SandboxCover, TheConsentAnswerIsKeptForTheNextLaunch) {
  Cover form(sandbox, t, "consent_form");
  EXPECT_EQ(sandbox.consent().GetConsentStatus(), ConsentStatus::Required);
  form.Show();
  t.Seconds(2);
  ASSERT_TRUE(form.answered());
  EXPECT_EQ(sandbox.consent().GetConsentStatus(), ConsentStatus::Obtained);
  // The next launch, on the same preferences: the service starts answered.
  AdSandbox next(QuickSettings(), 1, [] { return true; });
  TestWorld later;
  later.world.SetPrefs(&t.prefs);
  next.Install(later.world);
  EXPECT_EQ(next.consent().GetConsentStatus(), ConsentStatus::Obtained);
  // Fresh preferences: the settings' status again.
  AdSandbox fresh(QuickSettings(), 1, [] { return true; });
  TestWorld other;
  fresh.Install(other.world);
  EXPECT_EQ(fresh.consent().GetConsentStatus(), ConsentStatus::Required);
}

}  // namespace
}  // namespace tb::ads
