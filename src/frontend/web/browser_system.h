// The device's services in a phone's browser: addresses open with window.open (http, https
// and the store's scheme, which a phone's browser hands to its store; SystemServices decides
// which may open before anything reaches here), vibration through navigator.vibrate where
// the browser has it, and a screen wake lock while the game wants the screen awake.
// Internet reachability is the session's, as on the desktop.
#pragma once

#include <string>

#include "engine/system_services.h"

namespace tb::frontend {

class BrowserSystem final : public SystemServices {
 public:
  explicit BrowserSystem(const SystemServices& reachability) : reachability_(reachability) {}

  std::string PackageId() const override { return reachability_.PackageId(); }
  std::string VersionText() const override { return reachability_.VersionText(); }
  bool InternetReachable() const override { return reachability_.InternetReachable(); }
  void SetKeepScreenAwake(bool on) override;

 protected:
  bool HandOnUrl(std::string_view address) override;
  void DoVibrate() override;

 private:
  const SystemServices& reachability_;
};

}  // namespace tb::frontend
