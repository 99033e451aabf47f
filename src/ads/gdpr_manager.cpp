/*
 * Runs the consent flow as a chain of callbacks: Start requests an update, the update loads a form
 * if one is available, and a loaded form is shown while consent is required. A form that ends
 * without error leads back to loading, so the chain rests once the status is no longer Required.
 * Start alone checks that the consent service exists; the later steps rely on it staying set.
 */
#include "ads/gdpr_manager.h"

#include <utility>

#include "ads/ad_log_channel.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "services/ads/ad_services.h"

namespace toybox {

void GDPR_Manager::Register(tb::ComponentRegistry& r) {
  r.Add<GDPR_Manager>(kTypeName);
}

// Wraps a member step into a callback that may be called from any thread.
template <class F>
auto GDPR_Manager::OnMain(F step) {
  tb::Ref<GDPR_Manager> self(this);
  std::shared_ptr<AdLogChannel> channel = AdLogChannel::For(world());
  // The arguments are copied into the queued step because it may run after the service's callback
  // has returned. The parameter pack lets one wrapper serve steps with one or two arguments.
  return [self, channel, step](auto... args) {
    channel->OnMainThread([self, step, args...] {
      if (GDPR_Manager* m = self.get()) (m->*step)(args...);
    });
  };
}

void GDPR_Manager::Start() {
  tb::ads::ConsentService* consent = tb::ads::Services(world()).consent;
  if (!consent) return;
  tb::ads::ConsentDebugSettings debug;
  debug.debug_geography = tb::ads::DebugGeography::EEA;
  tb::ads::ConsentRequestParameters parameters;
  parameters.tag_for_under_age_of_consent = false;
  parameters.debug_settings = debug;
  consent->Update(parameters, OnMain(&GDPR_Manager::OnConsentInfoUpdated));
}

void GDPR_Manager::OnConsentInfoUpdated(std::optional<tb::ads::FormError> error) {
  if (error) {
    world().log().Error(error->Message);
    return;
  }
  if (tb::ads::Services(world()).consent->IsConsentFormAvailable()) LoadConsentForm();
}

void GDPR_Manager::LoadConsentForm() {
  tb::ads::Services(world()).consent->LoadConsentForm(OnMain(&GDPR_Manager::OnLoadConsentForm));
}

void GDPR_Manager::OnLoadConsentForm(std::shared_ptr<tb::ads::ConsentForm> consentForm,
                                     std::optional<tb::ads::FormError> error) {
  if (error) {
    world().log().Error(error->Message);
    return;
  }
  // Stored before the status test, so a form that need not be shown is still held and has_form
  // gives true.
  _consentForm = std::move(consentForm);
  if (tb::ads::Services(world()).consent->GetConsentStatus() == tb::ads::ConsentStatus::Required &&
      _consentForm) {
    _consentForm->Show(OnMain(&GDPR_Manager::OnShowForm));
  }
}

void GDPR_Manager::OnShowForm(std::optional<tb::ads::FormError> error) {
  if (error) {
    world().log().Error(error->Message);
    return;
  }
  LoadConsentForm();
}

}  // namespace toybox
