#include "engine/picture_file.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace tb {

std::optional<DecodedPicture> DecodePicture(std::string_view bytes, int max_side) {
  static constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < sizeof kPngSignature || bytes.size() > static_cast<std::size_t>(INT_MAX) ||
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return std::nullopt;
  if (w <= 0 || h <= 0 || w > max_side || h > max_side) return std::nullopt;
  struct Free {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
  };
  int dw = 0, dh = 0;
  std::unique_ptr<stbi_uc, Free> pixels(
      stbi_load_from_memory(data, length, &dw, &dh, &channels, 4));
  if (!pixels || dw != w || dh != h) return std::nullopt;
  DecodedPicture out;
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 4);
  return out;
}

}  // namespace tb
