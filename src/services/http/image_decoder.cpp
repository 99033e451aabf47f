#include "services/http/image_decoder.h"

#include <stb/stb_image.h>
// The browser build has no zlib (emscripten would download it): there the picture data is
// inflated with stb's own inflater, into a buffer of the most it may hold.
#if __has_include(<zlib.h>)
#include <zlib.h>
#define TOYBOX_HAS_ZLIB 1
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tb {
namespace {

struct StbiFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

std::optional<HttpImage> Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

// Whether a JPEG's Huffman tables are safe to hand to the decoder we link: each holds at most
// 256 codes (it trusts the counts and writes past its tables when they add up to more), and
// every scan uses only tables defined before it (it reads out of bounds through one never
// defined). Walks the markers as the decoder does, skipping the entropy-coded data between
// scans (progressive files define tables between them); anything cut short is left to the
// decoder, which refuses it on its own.
bool JpegTablesSound(std::string_view bytes) {
  const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto byte_or_0 = [&](std::size_t k) { return k < bytes.size() ? at(k) : 0; };
  if (bytes.size() < 2 || at(0) != 0xff || at(1) != 0xd8) return true;  // not a JPEG
  bool progressive = false;
  bool defined[2][4] = {};  // [DC, AC][table id]
  std::size_t i = 2;
  while (i + 1 < bytes.size()) {
    if (at(i) != 0xff) {  // entropy-coded data, up to the next marker
      ++i;
      continue;
    }
    const unsigned char marker = at(i + 1);
    if (marker == 0xff) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      i += 2;  // a stuffed 0xff, a restart marker or a marker without a length
      continue;
    }
    if (marker == 0xd9) return true;  // end of image
    if (i + 3 >= bytes.size()) return true;
    const std::size_t length = (std::size_t{at(i + 2)} << 8) | at(i + 3);
    if (length < 2) return true;
    const std::size_t end = std::min(bytes.size(), i + 2 + length);
    if (marker == 0xc2) progressive = true;
    if (marker == 0xc4) {
      // Table after table while the segment has bytes left, the last one's counts running
      // on past the segment (and reading 0 past the file), as the decoder reads them.
      for (std::size_t t = i + 4; t < end;) {
        const unsigned char kind = byte_or_0(t);
        std::size_t codes = 0;
        for (std::size_t k = 1; k <= 16; ++k) codes += byte_or_0(t + k);
        if (codes > 256) return false;
        if ((kind >> 4) <= 1 && (kind & 15) <= 3) defined[kind >> 4][kind & 15] = true;
        t += 17 + codes;
      }
    }
    if (marker == 0xda && i + 4 < bytes.size()) {
      const std::size_t count = at(i + 4);
      const std::size_t spectral = i + 5 + 2 * count;   // start of selection, then end, then
      const unsigned char start = byte_or_0(spectral);  // the successive-approximation bits
      const unsigned char high = byte_or_0(spectral + 2) >> 4;
      const bool uses_dc = !progressive || (start == 0 && high == 0);
      const bool uses_ac = !progressive || start != 0;
      for (std::size_t c = 0; c < count; ++c) {
        const unsigned char tables = byte_or_0(i + 6 + 2 * c);
        if (uses_dc && ((tables >> 4) > 3 || !defined[0][tables >> 4])) return false;
        if (uses_ac && ((tables & 15) > 3 || !defined[1][tables & 15])) return false;
      }
    }
    i = end;
  }
  return true;
}

// Whether a PNG's chunks are safe to hand to the decoder we link: every chunk up to the
// end marker fits in the file (it makes room for a data chunk's claimed length before
// reading it: 100 bytes could ask for 2 GB), and the picture data inflates to no more than
// its header's size calls for (it grows its buffer as long as the data goes on, so a
// small, highly compressed body could take gigabytes). The data is inflated once here into
// a scratch buffer, counting, without keeping it.
bool PngChunksSound(std::string_view bytes, int width, int height) {
  const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto be32 = [&](std::size_t i) {
    return (std::size_t{at(i)} << 24) | (std::size_t{at(i + 1)} << 16) |
           (std::size_t{at(i + 2)} << 8) | at(i + 3);
  };
  if (!bytes.starts_with("\x89PNG\r\n\x1a\n")) return true;  // not a PNG
  // Rows of at most 8 bytes a pixel (16-bit RGBA) and a filter byte each; interlacing adds
  // at most a filter byte for each row of each of its seven passes.
  const std::size_t most =
      static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 8 + 1) +
      7 * (static_cast<std::size_t>(height) + 1);
#ifdef TOYBOX_HAS_ZLIB
  z_stream inflater{};
  if (inflateInit(&inflater) != Z_OK) return false;
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{inflater};
  unsigned char scratch[16 * 1024];
  std::size_t inflated = 0;
  bool stream_ended = false;
  for (std::size_t i = 8; i + 8 <= bytes.size();) {
    const std::size_t length = be32(i);
    const std::string_view type = bytes.substr(i + 4, 4);
    if (length > bytes.size() - i - 8) return false;  // claims more than the file holds
    if (type == "IDAT" && !stream_ended) {
      inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + i + 8));
      inflater.avail_in = static_cast<uInt>(length);
      while (inflater.avail_in > 0 && !stream_ended) {
        inflater.next_out = scratch;
        inflater.avail_out = sizeof scratch;
        const int result = inflate(&inflater, Z_NO_FLUSH);
        inflated += sizeof scratch - inflater.avail_out;
        if (inflated > most) return false;
        if (result == Z_STREAM_END) stream_ended = true;
        if (result != Z_OK && result != Z_STREAM_END) break;  // corrupt: the decoder says so
        if (result == Z_OK && inflater.avail_out != 0 && inflater.avail_in == 0) break;
      }
    }
    if (type == "IEND") break;
    i += 12 + length;
  }
#else
  std::string data;
  for (std::size_t i = 8; i + 8 <= bytes.size();) {
    const std::size_t length = be32(i);
    const std::string_view type = bytes.substr(i + 4, 4);
    if (length > bytes.size() - i - 8) return false;  // claims more than the file holds
    if (type == "IDAT") data.append(bytes.substr(i + 8, length));
    if (type == "IEND") break;
    i += 12 + length;
  }
  if (data.empty() || most >= static_cast<std::size_t>(INT_MAX) ||
      data.size() > static_cast<std::size_t>(INT_MAX)) {
    return data.empty();
  }
  // Fails when the data would inflate past the buffer (or is corrupt, which the decoder
  // would refuse anyway).
  std::vector<char> out(most + 1);
  return stbi_zlib_decode_buffer(out.data(), static_cast<int>(out.size()), data.data(),
                                 static_cast<int>(data.size())) >= 0;
#endif
  return true;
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

std::optional<HttpImage> DecodeImage(std::string_view bytes, int max_width, int max_height,
                                     std::string* error, std::size_t max_pixels) {
  if (bytes.empty()) return Fail(error, "empty image body");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Fail(error, "image body too big");
  if (!AcceptedFormat(bytes)) return Fail(error, "not an image: not PNG, JPEG, GIF or BMP");
  // Before anything reads the header: reading it already builds the tables.
  if (!JpegTablesSound(bytes)) return Fail(error, "not an image: broken JPEG tables");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());

  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    return Fail(error, std::string("not an image: ") + stbi_failure_reason());
  }
  if (width <= 0 || height <= 0 || width > max_width || height > max_height) {
    return Fail(error, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels is over the limit of " + std::to_string(max_width) + "x" +
                           std::to_string(max_height));
  }
  const auto pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (max_pixels > 0 && pixel_count > max_pixels) {
    return Fail(error, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels is over the budget of " + std::to_string(max_pixels) +
                           " pixels");
  }
  if (!PngChunksSound(bytes, width, height)) {
    return Fail(error, "not an image: PNG data past its chunks or its size");
  }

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
