// The fallback network for tests: records initialization, loads and shows with their
// listeners; the test answers through the listeners it kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/ads/fallback_ad_network.h"

namespace tb::ads {

class FakeFallbackAdNetwork final : public FallbackAdNetwork {
 public:
  struct Init {
    std::string game_id;
    bool test_mode;
    std::shared_ptr<FallbackInitializationListener> listener;
  };
  struct LoadRequest {
    std::string unit;
    std::shared_ptr<FallbackLoadListener> listener;
    RequestTags tags;  // as set when the request was made
  };
  struct ShowRequest {
    std::string unit;
    std::shared_ptr<FallbackShowListener> listener;
  };

  void Initialize(const std::string& game_id, bool test_mode,
                  std::shared_ptr<FallbackInitializationListener> listener) override {
    inits.push_back({game_id, test_mode, std::move(listener)});
  }
  void Load(const std::string& unit, std::shared_ptr<FallbackLoadListener> listener) override {
    loads.push_back({unit, std::move(listener), tags});
  }
  void SetRequestTags(const RequestTags& t) override { tags = t; }
  void Show(const std::string& unit, std::shared_ptr<FallbackShowListener> listener) override {
    shows.push_back({unit, std::move(listener)});
  }

  RequestTags tags;  // the last set
  std::vector<Init> inits;
  std::vector<LoadRequest> loads;
  std::vector<ShowRequest> shows;
};

}  // namespace tb::ads
