/*
 * Builds made-up players as lists of analytics records, driven by one random generator seeded by
 * the caller. SimulatePlayers picks each player's start and walks the scenes of its sessions,
 * while a Session turns each step into records and keeps the simulated clock. Ad helpers and scene
 * calls all end in Add, which appends to the player and moves the clock on. Because everything
 * draws from the same generator, adding, removing or reordering a draw changes all that follows
 * it.
 */
#include "support/player_simulation.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace tb::test {
namespace {

// The draw that picks a toy uses indices 0 to 5, so its bounds must change with the length of this
// list.
constexpr const char* kToyScenes[] = {"game",      "SlimeAsmr",    "FruitCollecting",
                                      "BulbScene", "LightSceneOn", "BaloonScene"};

// Holds references to the player and the generator, so both must outlive it.
class Session {
 public:
  Session(SimulatedPlayer& player, std::string session, double start, std::mt19937& random)
      : player_(player), session_(std::move(session)), time_(start), random_(random) {}

  void Event(const std::string& name) { Add("event", name, 0); }
  void Scene(const std::string& name, std::int32_t level = 0) { Add("scene", name, level); }
  void Level(std::int32_t level) { Add("level", "Gameplay", level); }
  // Draws from [0, 1), so a p of zero or less never succeeds, yet still uses up a draw.
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  void Wait(double lo, double hi) {
    time_ += std::uniform_real_distribution<double>(lo, hi)(random_);
  }

  // Of all calls, 20% get no fill, 12% (0.8 * 0.15) go to the fallback and 68% show and close.
  void Interstitial() {
    Event("Admob_iAd_LoadRequest_H_Ecpm");
    Wait(0.3, 2);
    if (!Chance(0.8)) {
      Event("Interstitial ad failed to load an ad with error : No fill.");
      return;
    }
    Event("Interstitial ad loaded with response : sandbox");
    Wait(5, 60);
    if (Chance(0.15)) {  // the loaded ad fails to open: the fallback network shows one
      Event("Admob_iAd_WillDisplay_H_Ecpm");
      Event("Admob_iAd_NoInventery_H_Ecpm");
      Event("Load_Nimbus_Int");
      Event("nimbus_interstitial_loaded");
      return;
    }
    Event("Admob_iAd_WillDisplay_H_Ecpm");
    Event("Admob_iAd_Displayed_H_Ecpm");
    Event("Admob_iAd_Loaded_H_Ecpm");
    Event("Interstitial ad recorded an impression.");
    Event("Interstitial ad paid 25000 USD.");
    Wait(5, 15);
    Event("Admob_iAd_Closed_H_Ecpm");
  }
  void MediumBanner() {
    Event("Admob_MB_LoadRequest_M_Ecpm");
    Wait(0.2, 1);
    if (Chance(0.7)) {
      Event("Admob_MB_Loaded_M_Ecpm");
      Event("Admob_MB_ShowCall_M_Ecpm");
      Event("Admob_MB_Displayed_M_Ecpm");
    } else {
      // The lower tier fills half of the remaining 30%, so 15% of calls load nothing.
      Event("Admob_MB_NoInventory_M_Ecpm");
      Event("Admob_MB_LoadRequest_L_Ecpm");
      if (Chance(0.5)) Event("Admob_MB_Loaded_L_Ecpm");
    }
  }
  void Rewarded() {
    if (Chance(0.5)) {
      Event("Admob_rAd_ShowCall_H_Ecpm");
      Event("Admob_rAd_WillDisplay_H_Ecpm");
      Event("Admob_rAd_Displayed_H_Ecpm");
      Event("Admob_rAd_Loaded_H_Ecpm");
      Wait(15, 30);
      // One call in ten (0.5 * 0.2) leaves a shown ad without its close event.
      if (Chance(0.8)) Event("Admob_rAd_Closed_H_Ecpm");
      Event("Admob_rAd_LoadRequest_H_Ecpm");
    } else {
      Event("Admob_riAd_ShowCall_H_Ecpm");
      Event("Admob_riAd_Displayed_H_Ecpm");
      Wait(15, 30);
      Event("Admob_riAd_Closed_H_Ecpm");
      Event("Admob_riAd_LoadRequest_H_Ecpm");
    }
  }

 private:
  void Add(const char* kind, const std::string& name, std::int32_t level) {
    analytics::UploadRecord r;
    // Counts the player's records, not the session's, so numbering runs on across sessions.
    r.seq = static_cast<std::int64_t>(player_.records.size()) + 1;
    r.session = session_;
    r.time = time_;
    r.kind = kind;
    r.name = name;
    r.level = level;
    r.version = "1.0";
    r.audience = "general";
    player_.records.push_back(std::move(r));
    // Stepping after each record keeps times rising within a session.
    Wait(0.05, 1.5);
  }

  SimulatedPlayer& player_;
  std::string session_;
  double time_;
  std::mt19937& random_;
};

}  // namespace

std::vector<SimulatedPlayer> SimulatePlayers(std::uint32_t seed, int players, int days,
                                             double now) {
  std::mt19937 random(seed);
  std::vector<SimulatedPlayer> out;
  for (int p = 0; p < players; ++p) {
    SimulatedPlayer player;
    char hex[40];
    // The player's index is part of the id, so installs within one run differ whatever the random
    // digits. Four groups of eight digits and the terminator take 33 of the 40 bytes.
    std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x", seed, static_cast<unsigned>(p),
                  static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    player.install = hex;
    const double first = now - std::uniform_real_distribution<double>(0.1, days)(random) * 86400;
    double at = first;
    // Kept across sessions, so a returning player resumes at the level reached.
    std::int32_t level = 1;
    const int sessions = std::uniform_int_distribution<int>(1, 5)(random);
    // The six-hour margin keeps records from passing `now`. A player whose first start is 0.1 days
    // (2.4 hours) ago gets no session and is returned without records.
    for (int s = 0; s < sessions && at < now - 6 * 3600; ++s) {
      Session session(player, player.install.substr(0, 12) + "-" + std::to_string(s), at, random);
      session.Event("AdmobInitializing");
      session.Event("AdmobInitialized");
      session.Event("nimbus_advertisement_initialized_done");
      session.Scene("Splash");
      session.Scene("MainMenu");
      const int toys = std::uniform_int_distribution<int>(1, 4)(random);
      for (int t = 0; t < toys; ++t) {
        session.Scene("FakeLoading");
        session.MediumBanner();
        session.Scene("ModeSelection");
        if (session.Chance(0.5)) {
          const int tries = std::uniform_int_distribution<int>(1, 4)(random);
          for (int k = 0; k < tries; ++k) {
            session.Scene("Gameplay", level);
            session.Wait(30, 240);
            // Later levels lose more players.
            if (!session.Chance(0.85 - 0.06 * level)) break;
            // Reached with chance 0.79 at level 1 and 0.55 at level 5; at level 15 it is below
            // zero, so nobody goes higher.
            ++level;
            session.Level(level);
            if (session.Chance(0.3)) session.Rewarded();
          }
        } else {
          session.Scene(kToyScenes[std::uniform_int_distribution<std::size_t>(0, 5)(random)]);
          session.Wait(20, 300);
          if (session.Chance(0.25)) session.Rewarded();
        }
        session.Interstitial();
      }
      // At least 17280 seconds separate starts, longer than any session here can last, so records
      // stay oldest first.
      at += std::uniform_real_distribution<double>(0.2, 1.5)(random) * 86400;
    }
    out.push_back(std::move(player));
  }
  return out;
}

}  // namespace tb::test
