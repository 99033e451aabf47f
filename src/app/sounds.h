// One named sound of the sound player's table, edited as an entry of the player's list:
//   {"name": "tap", "clip": "tap", "volume": 1, "pitch": 1}
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/audio.h"
#include "engine/field_codec.h"
#include "engine/world.h"

namespace toybox {

struct Sounds {
  std::string name;     // what callers ask for
  float volume = 1.0f;  // given to its audio source
  std::string clip;     // clip asset name
  float pitch = 1.0f;   // given to its audio source
  // Made by the player at start-up, one per entry; never set in the content.
  tb::Ref<tb::AudioSource> audio;
};

}  // namespace toybox

namespace tb {

// Content form of a table entry: an object with "name", "clip", "volume" and "pitch".
template <>
struct FieldCodec<toybox::Sounds> : StoresValue<toybox::Sounds> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "named sound"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext&);
  static toybox::Sounds Decode(const nlohmann::json& j, const DecodeContext&);
};

}  // namespace tb
