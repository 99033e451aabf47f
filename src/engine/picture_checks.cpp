#include "engine/picture_checks.h"

#include <stb/stb_image.h>

// The browser build has no zlib (emscripten would download it): there the picture data is
// inflated with stb's own inflater, into a buffer of the most it may hold.
#if __has_include(<zlib.h>)
#include <zlib.h>
#define TOYBOX_HAS_ZLIB 1
#endif

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace tb {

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

bool JpegScansWithin(std::string_view bytes, int most) {
  const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 2 || at(0) != 0xff || at(1) != 0xd8) return true;  // not a JPEG
  int scans = 0;
  std::size_t i = 2;
  while (i + 1 < bytes.size()) {
    if (at(i) != 0xff) {  // entropy-coded data, up to the next marker
      ++i;
      continue;
    }
    const unsigned char marker = at(i + 1);
    if (marker == 0xff) {
      ++i;
      continue;
    }
    if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      i += 2;
      continue;
    }
    if (marker == 0xd9) return true;
    if (marker == 0xda && ++scans > most) return false;
    if (i + 3 >= bytes.size()) return true;
    const std::size_t length = (std::size_t{at(i + 2)} << 8) | at(i + 3);
    if (length < 2) return true;
    i += 2 + length;
  }
  return true;
}

}  // namespace tb
