/*
 * Walks the consent flow step by step, with a fake service whose callbacks the test calls by hand.
 * The manager first asks for a consent update; if a form is available it loads it, and shows it
 * just when the status is Required. Once the player has answered, it loads one more form and keeps
 * it. Each answer takes effect in a following frame, so a frame step comes after each callback,
 * and an error at either stage ends the flow.
 */
#include "ads/gdpr_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "ads/ad_layer_fixture.h"

namespace toybox::testing {
namespace {

using tb::ads::ConsentStatus;
using tb::ads::FormError;

class ConsentTest : public AdLayerTest {
 protected:
  GDPR_Manager& Make() {
    auto* m = t.world.CreateObject("Consent").AddComponent<GDPR_Manager>();
    t.Frames(1);
    return *m;
  }
  // Answers the most recent form request with a new form and no error, so a second call serves the
  // second request. The form is returned so that the test can count its shows.
  std::shared_ptr<tb::ads::FakeConsentForm> AnswerLoad() {
    auto form = std::make_shared<tb::ads::FakeConsentForm>();
    consent.form_loads.back()(form, std::nullopt);
    t.Frames(1);
    return form;
  }
};

TEST_F(ConsentTest, AsksWithTheDebugSettings) {
  Make();
  ASSERT_EQ(consent.update_parameters.size(), 1u);
  const auto& p = consent.update_parameters[0];
  EXPECT_FALSE(p.tag_for_under_age_of_consent);
  EXPECT_EQ(p.debug_settings.debug_geography, tb::ads::DebugGeography::EEA);
  EXPECT_TRUE(p.debug_settings.test_device_hashed_ids.empty());
}

TEST_F(ConsentTest, StatusDecidesWhetherTheFormShows) {
  struct Case {
    ConsentStatus status;
    bool available;
    int loads;
    int shows;
  };
  // The first three rows load a form and differ in status alone, so status decides the showing;
  // the last is Required but has no form available, so not even a load is made.
  for (const Case c :
       {Case{ConsentStatus::Required, true, 1, 1}, Case{ConsentStatus::NotRequired, true, 1, 0},
        Case{ConsentStatus::Obtained, true, 1, 0}, Case{ConsentStatus::Required, false, 0, 0}}) {
    SCOPED_TRACE(tb::ads::ToString(c.status));
    AdWorld w;
    w.consent.status = c.status;
    w.consent.form_available = c.available;
    auto* m = w.t.world.CreateObject("Consent").AddComponent<GDPR_Manager>();
    w.t.Frames(1);
    w.consent.updates[0](std::nullopt);
    w.t.Frames(1);
    ASSERT_EQ(static_cast<int>(w.consent.form_loads.size()), c.loads);
    // Without a request there is no form_loads[0] to answer.
    if (c.loads == 0) continue;
    auto form = std::make_shared<tb::ads::FakeConsentForm>();
    w.consent.form_loads[0](form, std::nullopt);
    w.t.Frames(1);
    EXPECT_TRUE(m->has_form());
    EXPECT_EQ(static_cast<int>(form->shows.size()), c.shows);
  }
}

TEST_F(ConsentTest, AnswerLoadsOneMoreFormAndKeepsIt) {
  consent.status = ConsentStatus::Required;
  Make();
  // The service answers from its own thread: handled in the next frame.
  std::thread service([this] { consent.updates[0](std::nullopt); });
  service.join();
  EXPECT_TRUE(consent.form_loads.empty());
  t.Frames(1);
  auto form = AnswerLoad();
  ASSERT_EQ(form->shows.size(), 1u);
  // Changed before the form's callback runs, so the second form meets Obtained when it loads and
  // is held without being shown.
  consent.status = ConsentStatus::Obtained;  // the player answered
  form->shows[0](std::nullopt);
  t.Frames(1);
  ASSERT_EQ(consent.form_loads.size(), 2u);
  auto second = AnswerLoad();
  EXPECT_TRUE(second->shows.empty());
}

TEST_F(ConsentTest, ErrorsEndTheFlowWithOneErrorLine) {
  Make();
  consent.updates[0](FormError{1, "no network"});
  t.Frames(1);
  EXPECT_TRUE(consent.form_loads.empty());
  EXPECT_TRUE(Logged("no network"));

  // A second world starts the flow afresh, this time to fail one step later, at the form load.
  AdWorld w;
  w.consent.status = ConsentStatus::Required;
  auto* m = w.t.world.CreateObject("Consent").AddComponent<GDPR_Manager>();
  w.t.Frames(1);
  w.consent.updates[0](std::nullopt);
  w.t.Frames(1);
  w.consent.form_loads[0](nullptr, FormError{2, "form broke"});
  w.t.Frames(1);
  EXPECT_FALSE(m->has_form());
  EXPECT_TRUE(w.Logged("form broke"));
}

}  // namespace
}  // namespace toybox::testing
