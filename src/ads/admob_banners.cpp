// Banners: two small banners at editor-set positions and one medium banner moved wherever
// each show asks. Each starts on its medium-eCPM unit and drops to its low-eCPM unit, for
// the rest of the run, after the medium unit fails to load. Views are created hidden and
// never destroyed.
#include <exception>
#include <string>

#include "ads/admob_ads_manager.h"
#include "ads/logging.h"

namespace toybox {

// The texts of one small banner's debug lines (a named type: the banner struct below keeps a
// reference to it).
struct SmallBannerLines {
  const char* load_medium;
  const char* load_low;
  const char* medium_loaded;
  const char* medium_failed;
  const char* low_loaded;
  const char* low_failed;
  const char* show_medium;
  const char* show_low;
};

namespace {

using tb::ads::AdSize;
using tb::ads::BannerPosition;

// The plain cast relies on both enums giving each position the same number. Reordering either one
// still compiles but puts banners in the wrong place.
BannerPosition ToNetwork(AdPosition p) {
  return static_cast<BannerPosition>(p);
}

constexpr SmallBannerLines kFirstLines{"FirstSmallBanner_M_Ecpm",
                                       "FirstSmallBanner_L_Ecpm",
                                       "FirstSmallBanner_M_Loaded_Ecpm",
                                       "FirstSmallBanner_M_Fail_Ecpm",
                                       "FirstSmallBanner_l_Loaded_Ecpm",
                                       "FirstSmallBanner_l_Fail_Ecpm",
                                       "QV >> FirstBanner_Medium_Ecpm_Show",
                                       "QV >> SmallBanner_First_ECPM_Show"};
constexpr SmallBannerLines kSecondLines{
    "SecondSmallBanner_M_Ecpm",       "SecondSmallBanner_L_Ecpm",
    "2ndSmallBanner_M_Loaded_Ecpm",   "2ndSmallBanner_M_Failed_Ecpm",
    "2ndSmallBanner_l_Loaded_Ecpm",   "2ndSmallBanner_l_Fail_Ecpm",
    "SecondBanner_Medium__Ecpm_Show", "SecondBanner_Low_Ecpm_Show"};

// A view without response info gives an empty string, so the caller's log line simply ends after
// its colon.
std::string Response(const tb::ads::BannerView& view) {
  const auto r = view.GetResponseInfo();
  return r ? r->ToString() : std::string();
}

}  // namespace

// Everything one small banner uses, so that both share one set of steps.
struct AdmobAdsManager::SmallBanner {
  // Most fields are references into the shared statics or the manager's own members, so a write
  // through this struct changes the real state. Build it with Small() where it is needed and let
  // it go out of scope; it owns nothing and must not outlive the manager.
  AdsLoadingStatus& status;
  bool& loaded;
  // The current unit: `medium` is tried first, `low` after a medium failure. Callbacks also use
  // these flags to tell whether their result still matters.
  bool& medium;
  bool& low;
  ReloadHook<AdmobAdsManager>& hook;
  AdmobAdsManager::BannerPtr& medium_view;
  AdmobAdsManager::BannerPtr& low_view;
  const std::string& medium_unit;
  const std::string& low_unit;
  // Held by value, so each call to Small() picks up the position set at that moment.
  AdPosition position;
  // The argument-free load method of this banner. The hook needs the same pointer for Add and
  // Remove.
  void (AdmobAdsManager::*load)();
  // A reference, so the texts must outlive every copy of the struct; the two constants above last
  // for the whole run.
  const SmallBannerLines& lines;
};

// Gathers one banner's state. The initializers follow the field order of the struct, and several
// neighbours share a type (three bools, two views, two unit ids), so swapping two of them would
// compile and silently mix up the tiers. Any `which` other than 1 selects the second banner.
AdmobAdsManager::SmallBanner AdmobAdsManager::Small(int which) {
  Statics& st = s();
  auto& statuses = Handler::statics(world());
  if (which == 1) {
    return {statuses.smallBannerStatus,
            st.isSmallBannerLoadedFirst,
            st.FirstBanner_Medium_Ecpm,
            st.FirstBanner_Low_Ecpm,
            st.First_Small_Banner_Low_Ecpm,
            SmallBanner_L_Medium_Ecpm,
            SmallBanner_L_Low_ECPM,
            ADMOB_ID.SmallBanner_1_Medium_Ecpm,
            ADMOB_ID.Small_banners_1_Low_Ecpm,
            banner1,
            &AdmobAdsManager::Load_SmallBanner1Impl,
            kFirstLines};
  }
  return {statuses.small2ndBannerStatus,
          st.isSmallBannerLoadedSecond,
          st.SecondBanner_Medium_Ecpm,
          st.SecondBanner_Low_Ecpm,
          st.Second_Small_banner_Low_Ecpm,
          SmallBanner_R_Medium_Ecpm,
          SmallBanner_R_Low_ECPM,
          ADMOB_ID.SmallBanner_2_Medium_Ecpm,
          ADMOB_ID.Small_banners_2_Low_Ecpm,
          banner2,
          &AdmobAdsManager::Load_SmallBanner2Impl,
          kSecondLines};
}

// The three ready checks report the flag set by the last accepted load result; they neither start
// a load nor ask the network.
bool AdmobAdsManager::IsSmallFirstBannerReadyImpl() {
  return s().isSmallBannerLoadedFirst;
}
bool AdmobAdsManager::IsSecondBannerReadyImpl() {
  return s().isSmallBannerLoadedSecond;
}
bool AdmobAdsManager::IsMediumBannerReadyImpl() {
  return s().isMediumBannerLoaded;
}

// The reload hook stores a member function without arguments, so each banner needs its own entry
// point that fixes the number.
void AdmobAdsManager::Load_SmallBanner1Impl() {
  LoadSmallBanner(1);
}
void AdmobAdsManager::Load_SmallBanner2Impl() {
  LoadSmallBanner(2);
}

// Requests an ad for the current tier. A medium failure comes back here through the hook with the
// flags switched, and the same code then takes the low branch.
void AdmobAdsManager::LoadSmallBanner(int which) {
  SmallBanner b = Small(which);
  // One request at a time, and none once an ad is loaded. A failed load leaves neither condition
  // set, so a later call may try again.
  if (!AdsAllowed() || b.loaded || b.status == AdsLoadingStatus::Loading) return;
  // Returning here leaves the status unchanged, so being offline does not block the next attempt.
  if (!IsReachable()) return;
  BannerPtr view;
  if (b.medium) {
    // The new view goes into the manager's member as well as the local, because the bind step
    // below fetches it from the member.
    view = b.medium_view = services().primary->CreateBannerView(b.medium_unit, AdSize::Banner(),
                                                                ToNetwork(b.position));
    // Registered before the request goes out, so that a failure finds this load method to run
    // again for the low unit.
    b.hook.Add(*this, b.load);
    Logging::Log(channel(), b.lines.load_medium);
    if (which == 1)
      BindSmallBannerFirstMediumEcpm();
    else
      BindSmallBannerSecondMediumEcpm();
  } else if (b.low) {
    view = b.low_view =
        services().primary->CreateBannerView(b.low_unit, AdSize::Banner(), ToNetwork(b.position));
    Logging::Log(channel(), b.lines.load_low);
    if (which == 1)
      BindSmallBannerFirst();
    else
      BindSmallBannerSecondEcpm();
  }
  // Empty when neither tier flag is set; the status must not become Loading then, since no
  // callback would ever clear it.
  if (!view) return;
  // Set before LoadAd so that a result can only come after it. The other way round, a quick result
  // could be overwritten with Loading and block later loads.
  b.status = AdsLoadingStatus::Loading;
  view->LoadAd(tb::ads::AdRequest{});
  view->Hide();
}

// Fills the medium view's load events. Each callback logs at once, then passes its state change to
// HandOff, which supplies the manager. The callbacks therefore capture `shared` and the banner
// number rather than `this`, and call Small() again when the change runs.
void AdmobAdsManager::BindSmallMedium(int which) {
  std::shared_ptr<Shared> shared = shared_;
  SmallBanner b = Small(which);
  BannerPtr view = b.medium_view;
  // The view owns this callback, so a strong pointer captured in it would form a cycle and keep
  // the view alive for good.
  std::weak_ptr<tb::ads::BannerView> weak = view;
  view->events.OnBannerAdLoaded = [shared, weak, which] {
    const auto v = weak.lock();
    shared->Log("Banner view loaded an ad with response : " + (v ? Response(*v) : std::string()));
    shared->HandOff([which](AdmobAdsManager& m) {
      SmallBanner b = m.Small(which);
      // A result that arrives after the banner has left the medium tier is dropped, so it cannot
      // undo the switch.
      if (!b.medium) return;
      b.status = AdsLoadingStatus::Loaded;
      // The medium unit has delivered, so the fallback to the low unit is taken off the hook.
      b.hook.Remove(m, b.load);
      Logging::Log(m.channel(), b.lines.medium_loaded);
      b.loaded = true;
      b.medium = true;
      b.low = false;
    });
  };
  view->events.OnBannerAdLoadFailed = [shared, which](const tb::ads::AdError& error) {
    const std::string text = "Banner view failed to load an ad with error : " + error.GetMessage();
    // The first banner's failure is an error line that ignores the logging switch; the second
    // banner's goes through the ordinary log.
    if (which == 1) {
      shared->channel->DebugLine(text, tb::LogLevel::Error, /*switchable=*/false);
    } else {
      shared->Log(text);
    }
    shared->HandOff([which](AdmobAdsManager& m) {
      SmallBanner b = m.Small(which);
      if (!b.medium) return;
      b.status = AdsLoadingStatus::NoInventory;
      Logging::Log(m.channel(), b.lines.medium_failed);
      b.loaded = false;
      // The flags must change before Invoke, because the load method reads them. For banner 1,
      // medium goes from true to false, low becomes true and the status is no longer Loading, so
      // LoadSmallBanner(1) passes its guards and requests the low unit.
      b.medium = false;
      b.low = true;
      b.hook.Invoke(m.world());
    });
  };
}

// Same pattern as BindSmallMedium, but this is the last tier: no hook is touched in either
// callback.
void AdmobAdsManager::BindSmallLow(int which) {
  std::shared_ptr<Shared> shared = shared_;
  SmallBanner b = Small(which);
  BannerPtr view = b.low_view;
  std::weak_ptr<tb::ads::BannerView> weak = view;
  view->events.OnBannerAdLoaded = [shared, weak, which] {
    const auto v = weak.lock();
    shared->Log("Banner view loaded an ad with response : " + (v ? Response(*v) : std::string()));
    shared->HandOff([which](AdmobAdsManager& m) {
      SmallBanner b = m.Small(which);
      if (!b.low) return;
      b.status = AdsLoadingStatus::Loaded;
      b.loaded = true;
      b.low = true;
      b.medium = false;
      Logging::Log(m.channel(), b.lines.low_loaded);
    });
  };
  view->events.OnBannerAdLoadFailed = [shared, which](const tb::ads::AdError& error) {
    shared->Log("Banner view failed to load an ad with error : " + error.GetMessage());
    shared->HandOff([which](AdmobAdsManager& m) {
      SmallBanner b = m.Small(which);
      if (!b.low) return;
      b.status = AdsLoadingStatus::NoInventory;
      Logging::Log(m.channel(), b.lines.low_failed);
      // `low` stays set and nothing reloads by itself, so the next explicit load call tries the
      // low unit again, without a loop of failures.
      b.loaded = false;
    });
  };
}

void AdmobAdsManager::BindSmallBannerFirstMediumEcpm() {
  BindSmallMedium(1);
}
void AdmobAdsManager::BindSmallBannerFirst() {
  BindSmallLow(1);
}
void AdmobAdsManager::BindSmallBannerSecondMediumEcpm() {
  BindSmallMedium(2);
}
void AdmobAdsManager::BindSmallBannerSecondEcpm() {
  BindSmallLow(2);
}

void AdmobAdsManager::Show_SmallBanner1Impl() {
  ShowSmallBanner(1);
}
void AdmobAdsManager::Show_SmallBanner2Impl() {
  ShowSmallBanner(2);
}
void AdmobAdsManager::ShowBanner() {
  Show_SmallBanner1Impl();
}

// Both views are hidden first, even when the checks below then refuse the show, so a banner does
// not stay up once ads are disallowed.
void AdmobAdsManager::ShowSmallBanner(int which) {
  HideSmallBanner(which);
  try {
    if (!AdsAllowed() || !isAdmobInitialized) return;
    SmallBanner b = Small(which);
    // The tier flag picks the view; `loaded` is not consulted. After a drop to low, the old medium
    // view still exists but its flag is false, so it stays hidden.
    if (b.medium && b.medium_view) {
      b.medium_view->Hide();
      b.medium_view->Show();
      b.medium_view->SetPosition(ToNetwork(b.position));
      Logging::Log(channel(), b.lines.show_medium);
    }
    if (b.low && b.low_view) {
      b.low_view->Hide();
      b.low_view->Show();
      b.low_view->SetPosition(ToNetwork(b.position));
      Logging::Log(channel(), b.lines.show_low);
    }
  } catch (const std::exception& e) {
    Logging::Log(channel(), std::string("Small Banner Error: ") + e.what());
  }
}

void AdmobAdsManager::Hide_SmallBanner1EventImpl() {
  HideSmallBanner(1);
}
void AdmobAdsManager::Hide_SmallBanner2EventImpl() {
  HideSmallBanner(2);
}

// Hides both tiers whatever the flags say, since a medium view can outlive the switch to low.
// Flags and status are untouched, so a later show needs no new load.
void AdmobAdsManager::HideSmallBanner(int which) {
  SmallBanner b = Small(which);
  if (b.medium_view) {
    b.medium_view->Hide();
    Logging::Log(channel(), "Admob:smallBanner:Hide_M_Ecpm");
  }
  if (b.low_view) {
    Logging::Log(channel(), "Admob:smallBanner:Hide_L_Ecpm");
    b.low_view->Hide();
  }
}

// ---------------------------------------------------------------- the medium banner

void AdmobAdsManager::LoadMediumBannerImpl() {
  Statics& st = s();
  auto& status = Handler::statics(world()).mediumBannerStatus;
  // Same three guards as the small banners, on this banner's own flag and status.
  if (!AdsAllowed() || st.isMediumBannerLoaded || status == AdsLoadingStatus::Loading) return;
  if (!IsReachable()) return;
  BannerPtr view;
  // Only a starting place: the view is hidden after the request, and each show sets the position
  // it was given.
  const auto created = ToNetwork(AdPosition::BottomLeft);
  if (st.MediumBanner_Medium_Ecpm) {
    // As with the small banners, the hook is filled before the request so that a medium failure
    // can restart this method on the low tier.
    st.MediumbannerLowEcpm.Add(*this, &AdmobAdsManager::LoadMediumBannerImpl);
    Admob_LogHelper::LogSender(channel(), AdmobEvents::MediumBanner_Load_MediumEcpm);
    view = MediumBannerMediumEcpm = services().primary->CreateBannerView(
        ADMOB_ID.MediumBanner_Medium_Ecpm, AdSize::MediumRectangle(), created);
    BindMediumBannerEvents_M_Ecpm();
  } else if (st.MediumBanner_Low_Ecpm) {
    Admob_LogHelper::LogSender(channel(), AdmobEvents::MediumBanner_Load_LowEcpm);
    view = MediumBannerLowEcpm = services().primary->CreateBannerView(
        ADMOB_ID.MediumBanner_Low_Ecpm, AdSize::MediumRectangle(), created);
    BindMediumBannerEvents_L_Ecpm();
  }
  if (!view) return;
  status = AdsLoadingStatus::Loading;
  view->LoadAd(tb::ads::AdRequest{});
  view->Hide();
}

// Fills the slots with logging only. It assigns them outright, so it must run before Chain adds
// the state changes; run afterwards, it would erase them.
void AdmobAdsManager::BindMediumCommon(const BannerPtr& view) {
  std::shared_ptr<Shared> shared = shared_;
  std::weak_ptr<tb::ads::BannerView> weak = view;
  view->events.OnBannerAdLoaded = [shared, weak] {
    const auto v = weak.lock();
    shared->Log("Banner view loaded an ad with response : " + (v ? Response(*v) : std::string()));
  };
  view->events.OnBannerAdLoadFailed = [shared](const tb::ads::AdError& error) {
    shared->Log("Banner view failed to load an ad with error : " + error.GetMessage());
  };
  view->events.OnAdPaid = [shared](const tb::ads::AdValue& value) {
    shared->Log("Banner view paid " + std::to_string(value.Value) + " " + value.CurrencyCode + ".");
  };
  view->events.OnAdImpressionRecorded = [shared] {
    shared->Log("Banner view recorded an impression.");
  };
  view->events.OnAdClicked = [shared] { shared->Log("Banner view was clicked."); };
  view->events.OnAdFullScreenContentOpened = [shared] {
    shared->Log("Banner view full screen content opened.");
  };
  view->events.OnAdFullScreenContentClosed = [shared] {
    shared->Log("Banner view full screen content closed.");
  };
}

namespace {
// Runs `first` (the immediate part already bound) and then hands `then` over.
template <class Event, class Then>
void Chain(Event& slot, Then then) {
  // Copied before the slot is overwritten. A lambda that referred to the slot itself would call
  // itself without end.
  auto first = slot;
  slot = [first, then](auto&&... args) {
    // An empty slot is allowed. The event's arguments go to `first` only: on a load failure the
    // error is logged there, and `then` runs without seeing it.
    if (first) first(args...);
    then();
  };
}
}  // namespace

void AdmobAdsManager::BindMediumBannerEvents_M_Ecpm() {
  BindMediumCommon(MediumBannerMediumEcpm);
  std::shared_ptr<Shared> shared = shared_;
  auto& ev = MediumBannerMediumEcpm->events;
  Chain(ev.OnBannerAdLoaded, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      // Late results for a tier already given up are ignored, as in the small banners.
      if (!st.MediumBanner_Medium_Ecpm) return;
      Handler::statics(m.world()).mediumBannerStatus = AdsLoadingStatus::Loaded;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::MediumBanner_Loaded_MediumEcpm);
      st.MediumbannerLowEcpm.Remove(m, &AdmobAdsManager::LoadMediumBannerImpl);
      st.isMediumBannerLoaded = true;
    });
  });
  Chain(ev.OnBannerAdLoadFailed, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.MediumBanner_Medium_Ecpm) return;
      // Failure is stored as NotLoaded here, where the small banners use NoInventory. The loaders
      // block only on Loading, so either value permits another attempt.
      Handler::statics(m.world()).mediumBannerStatus = AdsLoadingStatus::NotLoaded;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::MediumBanner_NoInventory_MediumEcpm);
      st.MediumBanner_Medium_Ecpm = false;
      st.MediumBanner_Low_Ecpm = true;
      st.isMediumBannerLoaded = false;
      // Last, because LoadMediumBannerImpl reads the status and flags just set and so requests the
      // low unit.
      st.MediumbannerLowEcpm.Invoke(m.world());
    });
  });
  Chain(ev.OnAdFullScreenContentOpened, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.MediumBanner_Medium_Ecpm) return;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::MediumBanner_Displayed_MediumEcpm);
      st.MediumbannerLowEcpm.Remove(m, &AdmobAdsManager::LoadMediumBannerImpl);
    });
  });
  Chain(ev.OnAdFullScreenContentClosed, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      // Unlike the other handed-over steps, this has no tier check; it only takes the load method
      // off the hook.
      m.s().MediumbannerLowEcpm.Remove(m, &AdmobAdsManager::LoadMediumBannerImpl);
    });
  });
}

void AdmobAdsManager::BindMediumBannerEvents_L_Ecpm() {
  BindMediumCommon(MediumBannerLowEcpm);
  std::shared_ptr<Shared> shared = shared_;
  auto& ev = MediumBannerLowEcpm->events;
  Chain(ev.OnBannerAdLoaded, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.MediumBanner_Low_Ecpm) return;
      Handler::statics(m.world()).mediumBannerStatus = AdsLoadingStatus::Loaded;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::MediumBanner_Loaded_LowEcpm);
      st.isMediumBannerLoaded = true;
    });
  });
  Chain(ev.OnBannerAdLoadFailed, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.MediumBanner_Low_Ecpm) return;
      Handler::statics(m.world()).mediumBannerStatus = AdsLoadingStatus::NotLoaded;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::MediumBanner_NoInventory_LowEcpm);
      // The low flag stays true and the hook is not invoked, so another try waits for the next
      // load call.
      st.isMediumBannerLoaded = false;
    });
  });
  Chain(ev.OnAdFullScreenContentOpened, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      if (!m.s().MediumBanner_Low_Ecpm) return;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::MediumBanner_Displayed_LowEcpm);
    });
  });
  Chain(ev.OnAdFullScreenContentClosed, [shared] {
    shared->HandOff([](AdmobAdsManager& m) {
      if (!m.s().MediumBanner_Low_Ecpm) return;
      Logging::Log(m.channel(), "QV >> Admob:mediumBanner:Closed");
    });
  });
}

// Shows the current tier's view at `pos`. Being an else-if, it shows at most one view, with medium
// first.
void AdmobAdsManager::ShowMediumBannerImpl(AdPosition pos) {
  try {
    if (!AdsAllowed() || !isAdmobInitialized) return;
    Statics& st = s();
    auto show = [pos](const BannerPtr& view) {
      if (!view) return;
      view->Hide();
      view->Show();
      view->SetPosition(ToNetwork(pos));
    };
    if (st.MediumBanner_Medium_Ecpm) {
      // Sent before the view is tested, so the event records the request even when no view has
      // been created yet.
      Admob_LogHelper::LogSender(channel(), AdmobEvents::MediumBanner_Show_MediumEcpm);
      show(MediumBannerMediumEcpm);
    } else if (st.MediumBanner_Low_Ecpm) {
      Admob_LogHelper::LogSender(channel(), AdmobEvents::MediumBanner_Show_LowEcpm);
      show(MediumBannerLowEcpm);
    }
  } catch (const std::exception& e) {
    Logging::Log(channel(), std::string("Medium Banner Error: ") + e.what());
  }
}

// Covers both tiers regardless of the flags, like HideSmallBanner; the load state is kept for the
// next show.
void AdmobAdsManager::HideMediumBannerEventImpl() {
  if (MediumBannerMediumEcpm) {
    Logging::Log(channel(), "Admob:mediumBanner:Hide_M_Ecpm");
    MediumBannerMediumEcpm->Hide();
  }
  if (MediumBannerLowEcpm) MediumBannerLowEcpm->Hide();
}

}  // namespace toybox
