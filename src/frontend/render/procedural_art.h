// Pictures made from the asset descriptions (asset_types.h): sprites drawn as anti-aliased
// shapes at the pixel size they are shown at, and textures as tiles.
//
// Sprites are made per shown size so that corners stay round and edges crisp at any size:
// a rounded rectangle keeps its corner radius in pixels whether it is a chip or a panel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "engine/asset_types.h"
#include "frontend/render/framebuffer.h"

namespace tb::frontend {

// A sprite's picture at `width` x `height` pixels (straight colours premultiplied).
Bitmap DrawSprite(const Sprite& sprite, int width, int height, const tb::Texture* texture);
// A texture asset's picture at its own size.
Bitmap DrawTexture(const tb::Texture& texture);

// Keeps made pictures by what made them; entries not used for a while are dropped.
class ArtCache {
 public:
  // `texture` is the sprite's texture asset (Sprite::Shape::Texture), or null.
  const Bitmap& SpriteBitmap(const Sprite& sprite, int width, int height,
                             const tb::Texture* texture);
  const Bitmap& TextureBitmap(const tb::Texture& texture);
  void EndFrame();
  // Pictures made so far (each one a cache miss).
  std::size_t made() const { return made_; }

 private:
  struct Entry {
    Bitmap bitmap;
    std::uint64_t last_used = 0;
  };
  // Name, a fingerprint of the description (an asset replaced at run time under the same
  // name draws anew), size.
  using Key = std::tuple<std::string, std::size_t, int, int>;
  std::map<Key, Entry> entries_;
  std::uint64_t frame_ = 0;
  std::size_t made_ = 0;
};

}  // namespace tb::frontend
