/*
 * Checks one table entry given as JSON and turns it into a Links value in two steps. Check answers
 * the first bad field as a message, while Decode trusts the types Check has passed. The picture
 * stays a decoded name in Stored until Set resolves it into the entry.
 */
#include "remote/links.h"

namespace tb {

std::optional<std::string> FieldCodec<toybox::Links>::Check(const nlohmann::json& j,
                                                            const CheckContext& ctx) {
  if (!j.is_object()) return "expected an object with name, TextUrl and ImageUrl";
  for (const auto& [key, value] : j.items()) {
    if (key == "name" || key == "TextUrl" || key == "ImageUrl") {
      if (!value.is_string()) return "\"" + key + "\": expected a string";
    } else if (key == "Link") {
      if (!value.is_null() && !value.is_string()) return "\"Link\": expected a string or null";
    } else if (key == "CpTexture") {
      if (auto err = FieldCodec<AssetRef<Texture>>::Check(value, ctx)) {
        return "\"CpTexture\": " + *err;
      }
    } else {
      return "unknown entry field \"" + key + "\"";
    }
  }
  return std::nullopt;
}

FieldCodec<toybox::Links>::Stored FieldCodec<toybox::Links>::Decode(const nlohmann::json& j,
                                                                    const DecodeContext& ctx) {
  Stored s;
  toybox::Links& out = s.links;
  // A missing key gives an empty string, but value() throws on a key of another type, so Check
  // must come first.
  out.name = j.value("name", std::string());
  out.TextUrl = j.value("TextUrl", std::string());
  out.ImageUrl = j.value("ImageUrl", std::string());
  // Null and a missing key both leave Link unset; "" sets it, which keeps a tile from fetching the
  // text.
  if (auto link = j.find("Link"); link != j.end() && link->is_string()) {
    out.Link = link->get<std::string>();
  }
  if (auto texture = j.find("CpTexture"); texture != j.end()) {
    s.texture = FieldCodec<AssetRef<Texture>>::Decode(*texture, ctx);
  }
  return s;
}

}  // namespace tb
