// Pictures the content ships as files (content/textures/*.png). The files are read and their
// headers checked when the content is read (a missing or broken file fails the load), but a
// picture is decoded to RGBA only when it is first drawn: start-up pays for the few pictures
// its first scenes show, not for all of them.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes a pixel, not premultiplied
};

// Decodes a PNG no larger than `max_side` pixels a side (checked from its header before any
// pixel is decoded, and its data checked to inflate to no more than that size needs);
// nothing for anything else.
std::optional<DecodedPicture> DecodePicture(std::string_view bytes, int max_side);
// The size a PNG's header gives, when it is a PNG no larger than `max_side` a side.
std::optional<glm::ivec2> PictureSize(std::string_view bytes, int max_side);

// A picture file's bytes, decoded on the first call to Pixels and kept decoded from then on
// (the bytes are let go). Safe to share between threads and worlds.
class PictureFile {
 public:
  PictureFile(std::string bytes, glm::ivec2 size, int max_side)
      : bytes_(std::move(bytes)), size_(size), max_side_(max_side) {}
  // RGBA rows of the header's size; null when the file's pixels do not decode.
  std::shared_ptr<const std::vector<std::uint8_t>> Pixels() const;

 private:
  mutable std::mutex mutex_;
  mutable std::string bytes_;
  glm::ivec2 size_;
  int max_side_;
  mutable bool decoded_ = false;
  mutable std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
};

}  // namespace tb
