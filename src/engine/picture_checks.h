// Checks a picture's bytes get before the decoder we link sees them: it trusts what a file
// says in ways a crafted or damaged file turns into writes past its buffers, gigabytes of
// memory or minutes of work. Used for downloaded pictures and the content's own alike.
#pragma once

#include <string_view>

namespace tb {

// The most scans a JPEG may have. A progressive file is a handful of scans (ten or so); the
// decoder redoes the whole picture's coefficients for each, so a file of a few megabytes that
// repeats one scan hundreds of thousands of times would keep it busy for minutes.
inline constexpr int kMaxJpegScans = 64;

// Whether a JPEG's Huffman tables are safe for the decoder (each holds at most 256 codes,
// every scan uses only tables defined before it). True for anything that is not a JPEG.
bool JpegTablesSound(std::string_view bytes);
// Whether a JPEG has at most `most` scans. True for anything that is not a JPEG.
bool JpegScansWithin(std::string_view bytes, int most);
// Whether a PNG's chunks fit in the file and its picture data inflates to no more than a
// `width` x `height` picture needs. True for anything that is not a PNG.
bool PngChunksSound(std::string_view bytes, int width, int height);

}  // namespace tb
