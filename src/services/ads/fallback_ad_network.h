// The fallback ad network: initialized with the game's identifier, then asked to load and
// show units by identifier. Its listeners are called on the main thread.
//
// Implementations: FakeFallbackAdNetwork (tests), SandboxFallbackAdNetwork (the game's own).
#pragma once

#include <memory>
#include <string>

#include "services/ads/ad_network_types.h"

namespace tb::ads {

// Error kinds the fallback network reports, written by name.
enum class FallbackError { NotInitialized, NoFill, NotReady, VideoPlayerError, InternalError };
const char* ToString(FallbackError error);

// How a show ended.
enum class ShowCompletionState { Completed, Skipped, Unknown };
const char* ToString(ShowCompletionState state);

class FallbackInitializationListener {
 public:
  virtual ~FallbackInitializationListener() = default;
  virtual void OnInitializationComplete() = 0;
  virtual void OnInitializationFailed(FallbackError error, const std::string& message) = 0;
};

class FallbackLoadListener {
 public:
  virtual ~FallbackLoadListener() = default;
  virtual void OnAdLoaded(const std::string& unit) = 0;
  virtual void OnFailedToLoad(const std::string& unit, FallbackError error,
                              const std::string& message) = 0;
};

class FallbackShowListener {
 public:
  virtual ~FallbackShowListener() = default;
  virtual void OnShowFailure(const std::string& unit, FallbackError error,
                             const std::string& message) = 0;
  virtual void OnShowStart(const std::string& unit) = 0;
  virtual void OnShowClick(const std::string& unit) = 0;
  virtual void OnShowComplete(const std::string& unit, ShowCompletionState state) = 0;
};

class FallbackAdNetwork {
 public:
  virtual ~FallbackAdNetwork() = default;
  virtual void Initialize(const std::string& game_id, bool test_mode,
                          std::shared_ptr<FallbackInitializationListener> listener) = 0;
  // Tags every load from now on (the network's privacy settings).
  virtual void SetRequestTags(const RequestTags& tags) = 0;
  virtual void Load(const std::string& unit, std::shared_ptr<FallbackLoadListener> listener) = 0;
  virtual void Show(const std::string& unit, std::shared_ptr<FallbackShowListener> listener) = 0;
};

}  // namespace tb::ads
