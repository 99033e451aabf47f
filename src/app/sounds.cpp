/*
 * Reads one sound table entry from JSON: Check answers the first problem as text, and Decode
 * builds the Sounds value. Decode leaves `audio` unset, since SoundManager adds the sources when
 * it is created.
 */
#include "app/sounds.h"

#include "engine/assets.h"

namespace tb {

std::optional<std::string> FieldCodec<toybox::Sounds>::Check(const nlohmann::json& j,
                                                             const CheckContext& ctx) {
  if (!j.is_object()) return "expected an object with name, clip, volume and pitch";
  for (const auto& [key, value] : j.items()) {
    if (key == "name" || key == "clip") {
      if (!value.is_string()) return "\"" + key + "\": expected a string";
      // An empty clip name passes, and so does any name when the context has no asset lookup.
      if (key == "clip" && ctx.has_asset && !value.get<std::string>().empty() &&
          !ctx.has_asset(tb::asset_kind::kClip, value.get<std::string>())) {
        return "no clip named \"" + value.get<std::string>() + "\" in the assets";
      }
    } else if (key == "volume" || key == "pitch") {
      if (!value.is_number()) return "\"" + key + "\": expected a number";
    } else {
      // A misspelt "volum" is reported here instead of quietly leaving the volume at 1.
      return "unknown entry field \"" + key + "\"";
    }
  }
  return std::nullopt;
}

toybox::Sounds FieldCodec<toybox::Sounds>::Decode(const nlohmann::json& j, const DecodeContext&) {
  toybox::Sounds out;
  // Absent keys take the default, so {"name": "tap"} gives volume 1 and pitch 1; a value of the
  // wrong type would throw, which Check rules out beforehand.
  out.name = j.value("name", std::string());
  out.clip = j.value("clip", std::string());
  out.volume = j.value("volume", 1.0f);
  out.pitch = j.value("pitch", 1.0f);
  return out;
}

}  // namespace tb
