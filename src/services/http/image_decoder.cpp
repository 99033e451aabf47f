#include "services/http/image_decoder.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/picture_checks.h"

namespace tb {
namespace {

struct StbiFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

std::optional<HttpImage> Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

// Promotional pictures come as PNG or JPEG, sometimes GIF or BMP. The decoder knows more
// formats (PNM, PSD, HDR, PIC, TGA), and in the version we link some of them write past
// their buffers on crafted files: those never reach it. Told apart by their first bytes.
bool AcceptedFormat(std::string_view bytes) {
  const auto starts = [&bytes](std::string_view magic) { return bytes.starts_with(magic); };
  return starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a") ||
         starts("GIF89a") || starts("BM");
}

}  // namespace

std::optional<glm::ivec2> CheckImage(std::string_view bytes, int max_width, int max_height,
                                     std::string* error, std::size_t max_pixels) {
  const auto Fail = [error](std::string why) -> std::optional<glm::ivec2> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (bytes.empty()) return Fail("empty image body");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Fail("image body too big");
  if (!AcceptedFormat(bytes)) return Fail("not an image: not PNG, JPEG, GIF or BMP");
  // Before anything reads the header: reading it already builds the tables.
  // The scans first: a file of hundreds of thousands of them is refused after the first few
  // dozen, without walking its megabytes.
  if (!JpegScansWithin(bytes, kMaxJpegScans))
    return Fail("not an image: a JPEG of more than " + std::to_string(kMaxJpegScans) + " scans");
  if (!JpegTablesSound(bytes)) return Fail("not an image: broken JPEG tables");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());

  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    return Fail(std::string("not an image: ") + stbi_failure_reason());
  }
  if (width <= 0 || height <= 0 || width > max_width || height > max_height) {
    return Fail("image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is over the limit of " + std::to_string(max_width) + "x" +
                std::to_string(max_height));
  }
  const auto pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (max_pixels > 0 && pixel_count > max_pixels) {
    return Fail("image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is over the budget of " + std::to_string(max_pixels) + " pixels");
  }
  if (!PngChunksSound(bytes, width, height)) {
    return Fail("not an image: PNG data past its chunks or its size");
  }

  return glm::ivec2(width, height);
}

std::optional<HttpImage> DecodeImage(std::string_view bytes, int max_width, int max_height,
                                     std::string* error, std::size_t max_pixels) {
  const std::optional<glm::ivec2> size =
      CheckImage(bytes, max_width, max_height, error, max_pixels);
  if (!size) return std::nullopt;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  const int width = size->x, height = size->y;
  const auto pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  int channels = 0;
  int decoded_width = 0;
  int decoded_height = 0;
  std::unique_ptr<stbi_uc, StbiFree> pixels(
      stbi_load_from_memory(data, length, &decoded_width, &decoded_height, &channels, 4));
  if (!pixels) return Fail(error, std::string("image does not decode: ") + stbi_failure_reason());
  // The header was read once already; a decoder that disagrees with it is not trusted.
  if (decoded_width != width || decoded_height != height) {
    return Fail(error, "image size changed while decoding");
  }

  HttpImage image;
  image.width = width;
  image.height = height;
  image.rgba.assign(pixels.get(), pixels.get() + pixel_count * 4);
  return image;
}

std::optional<HttpImage> DecodeImage(std::string_view bytes, const HttpLimits& limits,
                                     std::string* error) {
  return DecodeImage(bytes, limits.max_image_width, limits.max_image_height, error,
                     limits.max_image_pixels);
}

}  // namespace tb
