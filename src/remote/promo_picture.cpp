/*
 * Turns downloaded pixels into a uniquely named texture among the world's assets.
 */
#include "remote/promo_picture.h"

#include <memory>
#include <string>
#include <utility>

namespace toybox {
namespace {

struct PictureCount {
  int made = 0;
};

}  // namespace

tb::AssetRef<tb::Texture> StorePicture(tb::World& world, tb::HttpImage image) {
  tb::Texture texture;
  // The count rises before use, so the first picture is "promo picture 1".
  texture.name = "promo picture " + std::to_string(++world.Statics<PictureCount>().made);
  texture.kind = tb::Texture::Kind::Pixels;
  texture.size = {image.width, image.height};
  texture.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(image.rgba));
  const tb::Texture& stored = tb::Assets::Of(world).AddTexture(std::move(texture));
  // The name comes from the stored texture, as the local one has been moved away.
  return tb::AssetRef<tb::Texture>(stored.name, &stored);
}

}  // namespace toybox
