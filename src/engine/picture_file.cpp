#include "engine/picture_file.h"

#include "engine/picture_checks.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace tb {

namespace {

// The header's size of a PNG within the limits, with stb's view of the bytes.
std::optional<glm::ivec2> CheckedSize(std::string_view bytes, int max_side) {
  static constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length test comes first so memcmp never reads past a short input; stb takes lengths as
  // int, hence the upper bound.
  if (bytes.size() < sizeof kPngSignature || bytes.size() > static_cast<std::size_t>(INT_MAX) ||
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(bytes.size()), &w, &h, &channels)) {
    return std::nullopt;
  }
  if (w <= 0 || h <= 0 || w > max_side || h > max_side) return std::nullopt;
  return glm::ivec2(w, h);
}

}  // namespace

std::optional<glm::ivec2> PictureSize(std::string_view bytes, int max_side) {
  return CheckedSize(bytes, max_side);
}

std::optional<DecodedPicture> DecodePicture(std::string_view bytes, int max_side) {
  const std::optional<glm::ivec2> size = CheckedSize(bytes, max_side);
  if (!size) return std::nullopt;
  // The same check as a downloaded picture's, when it is first decoded (not when the content
  // is read, which would inflate every picture twice): a small file whose data inflates to
  // far more than its size needs would cost the decoder that much memory.
  if (!PngChunksSound(bytes, size->x, size->y)) return std::nullopt;
  struct Free {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
  };
  int dw = 0, dh = 0, channels = 0;
  std::unique_ptr<stbi_uc, Free> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                            static_cast<int>(bytes.size()), &dw, &dh, &channels, 4));
  if (!pixels || dw != size->x || dh != size->y) return std::nullopt;
  DecodedPicture out;
  out.width = dw;
  out.height = dh;
  out.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(dw) * dh * 4);
  return out;
}

std::shared_ptr<const std::vector<std::uint8_t>> PictureFile::Pixels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoded_) {
    // Set before decoding, so a failure is remembered and later calls return null without
    // retrying.
    decoded_ = true;
    auto picture = DecodePicture(bytes_, max_side_);
    if (picture && picture->width == size_.x && picture->height == size_.y) {
      pixels_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(picture->rgba));
    }
    // Swapping with a temporary frees the storage, which clear() may keep.
    std::string().swap(bytes_);
  }
  return pixels_;
}

}  // namespace tb
