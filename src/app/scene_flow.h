// How scenes hand over to each other: the saved keys that carry the target scene and the ad
// marker, and the two ways out of a scene that menus and every mode scene share.
//
// Loading hand-off: the target's name goes under "sceneName" and "FakeLoading" loads; its
// bar then opens the stored name. Home hand-off: an interstitial is owed (5 under "showAds")
// and the loading screen leads back to mode selection. The menus pay an owed interstitial
// when they open.
#pragma once

#include <cstdint>
#include <string_view>

namespace tb {
class World;
}

namespace toybox {

// Saved keys.
inline constexpr const char* kSceneNameKey = "sceneName";  // string: where the loading screen goes
inline constexpr const char* kShowAdsKey = "showAds";      // int: the ad marker
inline constexpr const char* kRemoveAdsFlagKey = "removeads";  // int: 1 hides the small banners

// Ad marker values; anything but kAdOwed (0, the default, included) owes nothing.
inline constexpr std::int32_t kAdOwed = 5;
inline constexpr std::int32_t kNothingOwed = 1;

// Scene names the game loads.
namespace scene {
inline constexpr const char* kFakeLoading = "FakeLoading";
inline constexpr const char* kMainMenu = "MainMenu";
inline constexpr const char* kModeSelection = "ModeSelection";
inline constexpr const char* kPopIt = "Gameplay";
inline constexpr const char* kTrading = "game";
inline constexpr const char* kSlime = "SlimeAsmr";
inline constexpr const char* kFruit = "FruitCollecting";
inline constexpr const char* kBulb = "BulbScene";
inline constexpr const char* kLight = "LightSceneOn";
inline constexpr const char* kBalloon = "BaloonScene";
inline constexpr const char* kLoading = "loading";
}  // namespace scene

// Background-music volumes set on arrival.
inline constexpr float kMenuMusicVolume = 1.0f;  // menus and the loading screen
inline constexpr float kModeMusicVolume = 0.2f;  // the toy scenes

// Writes `scene` under "sceneName", then loads the loading screen.
void LoadingHandOff(tb::World& world, std::string_view scene);
// Owes an interstitial, writes "ModeSelection" under "sceneName", then loads the loading
// screen; in this order.
void HomeHandOff(tb::World& world);
// What the main menu and mode selection do once, before their first frame: pay an owed
// interstitial through the ad overlay (dropped when none is alive; the marker is reset
// either way), then set the music to the menu volume.
void ArriveAtMenu(tb::World& world);

}  // namespace toybox
