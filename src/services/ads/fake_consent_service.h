// The consent service for tests: the test sets the status and form availability and answers
// each update, form load and form show through the callbacks kept here.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "services/ads/consent_service.h"

namespace tb::ads {

class FakeConsentForm final : public ConsentForm {
 public:
  std::vector<ShowCallback> shows;
  void Show(ShowCallback done) override { shows.push_back(std::move(done)); }
};

class FakeConsentService final : public ConsentService {
 public:
  ConsentStatus status = ConsentStatus::Unknown;
  bool form_available = true;

  std::vector<ConsentRequestParameters> update_parameters;
  std::vector<UpdateCallback> updates;
  std::vector<LoadCallback> form_loads;

  void Update(const ConsentRequestParameters& parameters, UpdateCallback done) override {
    update_parameters.push_back(parameters);
    updates.push_back(std::move(done));
  }
  bool IsConsentFormAvailable() const override { return form_available; }
  ConsentStatus GetConsentStatus() const override { return status; }
  void LoadConsentForm(LoadCallback done) override { form_loads.push_back(std::move(done)); }
};

}  // namespace tb::ads
