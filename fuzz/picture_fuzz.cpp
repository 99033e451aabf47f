// Feeds arbitrary bytes to the picture decoder with the tile limits: a picture within the
// limits, whole, or a refusal with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/http/http_client.h"
#include "services/http/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tb::HttpLimits limits;
  std::string error;
  auto image = tb::DecodeImage(bytes, limits, &error);
  if (!image) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const auto pixels = static_cast<std::size_t>(image->width) * image->height;
  if (image->width <= 0 || image->height <= 0 || image->width > limits.max_image_width ||
      image->height > limits.max_image_height || pixels > limits.max_image_pixels ||
      image->rgba.size() != pixels * 4) {
    __builtin_trap();
  }
  return 0;
}
