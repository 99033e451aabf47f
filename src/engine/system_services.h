// System services the game asks of the device: opening addresses, the app's identity,
// internet reachability, keeping the screen awake, vibration.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class Trace;

// Only web addresses and the store's own scheme are ever opened; anything else (file:,
// javascript:, intent:, a bare path) is refused, whatever its source.
bool IsOpenableAddress(std::string_view address);

class SystemServices {
 public:
  virtual ~SystemServices() = default;

  // Opens the address in the browser or store when it is openable; writes a "url" trace
  // line for every address opened. When a door is set it is asked first, and an address it
  // takes opens only if it lets it through later (OpenPastDoor). Answers whether the address
  // was taken: opened now, or held at the door; false for one that is not openable.
  bool OpenUrl(std::string_view address);
  // Opens an address the door has let through, without asking it again.
  bool OpenPastDoor(std::string_view address);

  // The door every address leaves by (a parental gate): offered each openable address
  // before it opens; true when it takes it. None: every openable address opens at once.
  using Door = std::function<bool(std::string_view address)>;
  void SetDoor(Door door) { door_ = std::move(door); }
  // Writes to the same trace and keeps the same door as `other`: a platform's services
  // taking over from the session's.
  void WireLike(const SystemServices& other) {
    trace_ = other.trace_;
    door_ = other.door_;
  }
  // Short vibration (a pop); writes a "vibrate" trace line.
  void Vibrate();

  virtual std::string PackageId() const = 0;
  virtual std::string VersionText() const = 0;
  virtual bool InternetReachable() const = 0;
  virtual void SetKeepScreenAwake(bool on) = 0;

  void SetTrace(Trace* trace) { trace_ = trace; }

 protected:
  virtual bool HandOnUrl(std::string_view address) = 0;
  virtual void DoVibrate() = 0;

 private:
  Trace* trace_ = nullptr;
  Door door_;
};

// Headless runs and tests: records what was asked.
class HeadlessSystem : public SystemServices {
 public:
  std::string package_id = "com.toybox.fidget";  // the app's package identifier
  std::string version = TOYBOX_VERSION;          // the app's version text
  bool online = true;                            // internet reachability
  bool keep_awake = false;
  int vibrations = 0;
  std::vector<std::string> opened;

  std::string PackageId() const override { return package_id; }
  std::string VersionText() const override { return version; }
  bool InternetReachable() const override { return online; }
  void SetKeepScreenAwake(bool on) override { keep_awake = on; }

 protected:
  bool HandOnUrl(std::string_view address) override {
    opened.emplace_back(address);
    return true;
  }
  void DoVibrate() override { ++vibrations; }
};

}  // namespace tb
