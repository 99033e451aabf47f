// A set of ad unit identifiers, filled in the scene editor (content: an object of text fields;
// fields left out stay empty, unknown fields are refused).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engine/field_codec.h"

namespace toybox {

struct ADMobID {
  std::string NimbusId;                   // the fallback network's game identifier
  std::string Nimbus_Interstitial_ID;     // fallback interstitial unit
  std::string Nimbus_RewardedVideo;       // fallback rewarded-video unit
  std::string AdmobAPPID;                 // the primary network's app identifier (unread)
  std::string Intersitial;                // primary interstitial unit
  std::string SmallBanner_1_Medium_Ecpm;  // first small banner, medium tier
  std::string Small_banners_1_Low_Ecpm;   // first small banner, low tier
  std::string SmallBanner_2_Medium_Ecpm;  // second small banner, medium tier
  std::string Small_banners_2_Low_Ecpm;   // second small banner, low tier
  std::string MediumBanner_Medium_Ecpm;   // medium banner, medium tier
  std::string MediumBanner_Low_Ecpm;      // medium banner, low tier
  std::string RewardedVideo;              // primary rewarded-video unit
  std::string RewardedInt;                // primary rewarded-interstitial unit

  // The fields by their content names, in declaration order.
  static constexpr std::array<std::pair<const char*, std::string ADMobID::*>, 13> kFields{{
      {"NimbusId", &ADMobID::NimbusId},
      {"Nimbus_Interstitial_ID", &ADMobID::Nimbus_Interstitial_ID},
      {"Nimbus_RewardedVideo", &ADMobID::Nimbus_RewardedVideo},
      {"AdmobAPPID", &ADMobID::AdmobAPPID},
      {"Intersitial", &ADMobID::Intersitial},
      {"SmallBanner_1_Medium_Ecpm", &ADMobID::SmallBanner_1_Medium_Ecpm},
      {"Small_banners_1_Low_Ecpm", &ADMobID::Small_banners_1_Low_Ecpm},
      {"SmallBanner_2_Medium_Ecpm", &ADMobID::SmallBanner_2_Medium_Ecpm},
      {"Small_banners_2_Low_Ecpm", &ADMobID::Small_banners_2_Low_Ecpm},
      {"MediumBanner_Medium_Ecpm", &ADMobID::MediumBanner_Medium_Ecpm},
      {"MediumBanner_Low_Ecpm", &ADMobID::MediumBanner_Low_Ecpm},
      {"RewardedVideo", &ADMobID::RewardedVideo},
      {"RewardedInt", &ADMobID::RewardedInt},
  }};
};

}  // namespace toybox

namespace tb {

template <>
struct FieldCodec<toybox::ADMobID> : StoresValue<toybox::ADMobID> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "ad unit record"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext&) {
    if (!j.is_object()) return "expected an object of ad unit identifiers";
    for (const auto& [key, value] : j.items()) {
      bool known = false;
      for (const auto& [name, member] : toybox::ADMobID::kFields) known |= key == name;
      if (!known) return "unknown ad unit field \"" + key + "\"";
      if (!value.is_string()) return "ad unit field \"" + key + "\": expected a string";
    }
    return std::nullopt;
  }
  static toybox::ADMobID Decode(const nlohmann::json& j, const DecodeContext&) {
    toybox::ADMobID out;
    for (const auto& [name, member] : toybox::ADMobID::kFields) {
      if (auto it = j.find(name); it != j.end()) out.*member = it->get<std::string>();
    }
    return out;
  }
};

}  // namespace tb
