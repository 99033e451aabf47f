// The device's services for a windowed run: addresses open in the desktop's browser (or the
// phone's store), vibration through SDL's haptics when a device has a rumble motor, and the
// screen saver held off while the game wants the screen awake.
//
// Internet reachability is not the device's to say here: it is read from the session's
// services, which --offline and the script's "offline" steps set.
//
// Which addresses may be opened is decided by SystemServices::OpenUrl before anything is
// handed on here; SDL passes the address to the opener as one argument, never to a shell.
#pragma once

#include <string>

#include "engine/system_services.h"

struct _SDL_Haptic;

namespace tb::frontend {

class SdlSystem : public SystemServices {
 public:
  explicit SdlSystem(const SystemServices& reachability) : reachability_(reachability) {}
  ~SdlSystem() override;
  SdlSystem(const SdlSystem&) = delete;
  SdlSystem& operator=(const SdlSystem&) = delete;

  std::string package_id = "com.toybox.fidget";  // the app's package identifier
  std::string version = TOYBOX_VERSION;          // the app's version text

  std::string PackageId() const override { return package_id; }
  std::string VersionText() const override { return version; }
  bool InternetReachable() const override { return reachability_.InternetReachable(); }
  void SetKeepScreenAwake(bool on) override;

 protected:
  bool HandOnUrl(std::string_view address) override;
  void DoVibrate() override;

 private:
  const SystemServices& reachability_;
  _SDL_Haptic* haptic_ = nullptr;
  bool haptic_tried_ = false;
};

}  // namespace tb::frontend
