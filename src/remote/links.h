// One cross-promotion entry of the holder's table, edited as an element of its list:
//   {"name": "Slime", "TextUrl": "promo/slime.txt", "ImageUrl": "promo/slime.png",
//    "Link": null, "CpTexture": null}
// Only "name", "TextUrl" and "ImageUrl" are usually given. "Link" left out or null means
// no link yet (the tiles fetch it); "" or an address is a preset link. "CpTexture" may
// preset a texture asset of the library.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/assets.h"
#include "engine/field_codec.h"

namespace toybox {

struct Links {
  std::string name;      // label in the scene; nothing reads it
  std::string TextUrl;   // address of a text whose whole body is the entry's target address
  std::string ImageUrl;  // address of the tile picture
  std::optional<std::string> Link;      // the target address; none until fetched or preset
  tb::AssetRef<tb::Texture> CpTexture;  // the picture; none until fetched or preset
};

}  // namespace toybox

namespace tb {

template <>
struct FieldCodec<toybox::Links> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "cross-promotion entry"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx);
  // The entry as read, with its picture's name decoded apart (found in the world's assets
  // when a copy is built).
  struct Stored {
    toybox::Links links;  // CpTexture left empty
    FieldCodec<AssetRef<Texture>>::Stored texture;
  };
  static Stored Decode(const nlohmann::json& j, const DecodeContext& ctx);
  static void Set(const Stored& s, toybox::Links& out, ApplyContext& ctx) {
    out = s.links;
    FieldCodec<AssetRef<Texture>>::Set(s.texture, out.CpTexture, ctx);
  }
};

}  // namespace tb
