// The primary network's consent service: consent information, its status, and the consent
// form. Results may arrive on another thread; whoever handles them hands them to the main
// thread first.
//
// Implementations: FakeConsentService (tests), SandboxConsentService (the game's own).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tb::ads {

enum class DebugGeography { Disabled = 0, EEA = 1, NotEEA = 2 };
enum class ConsentStatus { Unknown = 0, NotRequired = 1, Required = 2, Obtained = 3 };
const char* ToString(ConsentStatus status);

struct ConsentDebugSettings {
  DebugGeography debug_geography = DebugGeography::Disabled;
  std::vector<std::string> test_device_hashed_ids;
};

struct ConsentRequestParameters {
  bool tag_for_under_age_of_consent = false;
  ConsentDebugSettings debug_settings;
};

struct FormError {
  int ErrorCode = 0;
  std::string Message;
};

class ConsentForm {
 public:
  using ShowCallback = std::function<void(std::optional<FormError>)>;
  virtual ~ConsentForm() = default;
  // Shows the form; `done` comes once the player has closed it (or it could not show).
  virtual void Show(ShowCallback done) = 0;
};

class ConsentService {
 public:
  using UpdateCallback = std::function<void(std::optional<FormError>)>;
  using LoadCallback =
      std::function<void(std::shared_ptr<ConsentForm> form, std::optional<FormError> error)>;

  virtual ~ConsentService() = default;
  virtual void Update(const ConsentRequestParameters& parameters, UpdateCallback done) = 0;
  virtual bool IsConsentFormAvailable() const = 0;
  virtual ConsentStatus GetConsentStatus() const = 0;
  virtual void LoadConsentForm(LoadCallback done) = 0;
};

}  // namespace tb::ads
