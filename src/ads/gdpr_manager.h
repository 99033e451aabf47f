// Runs the consent service once per start of its scene: refreshes the player's consent
// information and, when consent is required and a form is available, shows the form. Every
// error ends the flow with one error line in the debug log; nothing is retried. Results are
// handled on the main thread.
#pragma once

#include <memory>
#include <optional>

#include "engine/component.h"
#include "services/ads/consent_service.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class GDPR_Manager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "GDPR_Manager";
  static void Register(tb::ComponentRegistry& r);

  bool has_form() const { return _consentForm != nullptr; }

 protected:
  void Start() override;

 private:
  void OnConsentInfoUpdated(std::optional<tb::ads::FormError> error);
  void LoadConsentForm();
  void OnLoadConsentForm(std::shared_ptr<tb::ads::ConsentForm> consentForm,
                         std::optional<tb::ads::FormError> error);
  void OnShowForm(std::optional<tb::ads::FormError> error);
  // Hands `step` to the main thread, to run while this component lives.
  template <class F>
  auto OnMain(F step);

  std::shared_ptr<tb::ads::ConsentForm> _consentForm;
};

}  // namespace toybox
