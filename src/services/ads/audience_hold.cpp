/*
 * Puts a gate in front of two ad networks and a consent service, so that held calls reach them
 * only once the request tags are known. Three wrappers implement the same interfaces and pass
 * initialization, loads and consent updates to Send, which queues them until Release and runs them
 * directly afterwards. Banner creation, shows and state queries skip the gate. Release tags both
 * real networks first, then replays the queue.
 */
#include "services/ads/audience_hold.h"

#include <utility>

namespace tb::ads {

class AudienceHold::Primary final : public PrimaryAdNetwork {
 public:
  explicit Primary(AudienceHold& hold) : hold_(hold) {}
  void Initialize(InitCallback done) override {
    hold_.Send([this, done = std::move(done)] { hold_.real_primary_.Initialize(done); });
  }
  // The hold sets the tags itself, at Release.
  void SetRequestTags(const RequestTags&) override {}
  // Not held: the caller needs the view as the return value, which a queued call could not supply.
  std::shared_ptr<BannerView> CreateBannerView(const std::string& unit, AdSize size,
                                               BannerPosition position) override {
    return hold_.real_primary_.CreateBannerView(unit, size, position);
  }
  void Load(AdFormat format, const std::string& unit, const AdRequest& request,
            LoadCallback done) override {
    // Captures copies of the arguments, since the caller's references may be gone by the time
    // Release runs this.
    hold_.Send([this, format, unit, request, done = std::move(done)] {
      hold_.real_primary_.Load(format, unit, request, done);
    });
  }
  Reachability GetReachability() const override { return hold_.real_primary_.GetReachability(); }
  std::string TestUnitId(AdFormat format) const override {
    return hold_.real_primary_.TestUnitId(format);
  }

 private:
  AudienceHold& hold_;
};

class AudienceHold::Fallback final : public FallbackAdNetwork {
 public:
  explicit Fallback(AudienceHold& hold) : hold_(hold) {}
  void Initialize(const std::string& game_id, bool test_mode,
                  std::shared_ptr<FallbackInitializationListener> listener) override {
    hold_.Send([this, game_id, test_mode, listener = std::move(listener)] {
      hold_.real_fallback_.Initialize(game_id, test_mode, listener);
    });
  }
  void SetRequestTags(const RequestTags&) override {}
  void Load(const std::string& unit, std::shared_ptr<FallbackLoadListener> listener) override {
    hold_.Send([this, unit, listener = std::move(listener)] {
      hold_.real_fallback_.Load(unit, listener);
    });
  }
  // Goes straight through even before Release, unlike Load.
  void Show(const std::string& unit, std::shared_ptr<FallbackShowListener> listener) override {
    hold_.real_fallback_.Show(unit, std::move(listener));
  }

 private:
  AudienceHold& hold_;
};

class AudienceHold::Consent final : public ConsentService {
 public:
  explicit Consent(AudienceHold& hold) : hold_(hold) {}
  void Update(const ConsentRequestParameters& parameters, UpdateCallback done) override {
    // The tag is read when the lambda runs, not when Update is called. Send runs it only with
    // tags_ set, so the dereference is valid, and the caller's own under-age value is overwritten.
    hold_.Send([this, parameters, done = std::move(done)] {
      ConsentRequestParameters tagged = parameters;
      tagged.tag_for_under_age_of_consent = hold_.tags_->under_age_of_consent;
      hold_.real_consent_.Update(tagged, done);
    });
  }
  bool IsConsentFormAvailable() const override {
    return hold_.real_consent_.IsConsentFormAvailable();
  }
  ConsentStatus GetConsentStatus() const override { return hold_.real_consent_.GetConsentStatus(); }
  void LoadConsentForm(LoadCallback done) override {
    hold_.Send([this, done = std::move(done)] { hold_.real_consent_.LoadConsentForm(done); });
  }

 private:
  AudienceHold& hold_;
};

// The wrappers keep a reference to this object, so it must stay at one address, and the real
// services must outlive it.
AudienceHold::AudienceHold(PrimaryAdNetwork& primary, FallbackAdNetwork& fallback,
                           ConsentService& consent)
    : real_primary_(primary),
      real_fallback_(fallback),
      real_consent_(consent),
      primary_(std::make_unique<Primary>(*this)),
      fallback_(std::make_unique<Fallback>(*this)),
      consent_(std::make_unique<Consent>(*this)) {}

// Calls still held at this point are dropped, and their callbacks do not run.
AudienceHold::~AudienceHold() = default;

PrimaryAdNetwork& AudienceHold::primary() {
  return *primary_;
}
FallbackAdNetwork& AudienceHold::fallback() {
  return *fallback_;
}
ConsentService& AudienceHold::consent() {
  return *consent_;
}

void AudienceHold::Send(std::function<void()> call) {
  if (tags_) {
    call();
  } else {
    held_.push_back(std::move(call));
  }
}

// Only the first call counts; later ones return at once, even with different tags.
void AudienceHold::Release(const RequestTags& tags) {
  if (tags_) return;
  tags_ = tags;
  real_primary_.SetRequestTags(tags);
  real_fallback_.SetRequestTags(tags);
  // A held call may make more (a load answered at once): those go straight on now.
  auto held = std::move(held_);
  // A moved-from container has unspecified contents, so it is emptied explicitly.
  held_.clear();
  // Runs in arrival order. With Initialize and Load A held, a Load B made from inside Initialize's
  // callback, if that answers at once, goes out before A.
  for (auto& call : held) call();
}

}  // namespace tb::ads
