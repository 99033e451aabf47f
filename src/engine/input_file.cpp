/*
 * Checks what the path is and how large it is before opening it, then reads the bytes in one go
 * without text conversion. Each failure returns through one helper that fills in the optional
 * error.
 */
#include "engine/input_file.h"

#include <fstream>
#include <system_error>

namespace tb {

std::optional<std::string> ReadInputFile(const std::filesystem::path& path, std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<std::string> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return fail("does not exist");
  if (std::filesystem::is_directory(status)) return fail("is a folder, not a file");
  // Checked before opening, since opening a pipe, for example, could block.
  if (!std::filesystem::is_regular_file(status)) return fail("is not a regular file");
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return fail("cannot be read");
  if (size > kMaxInputFileBytes) {
    return fail("is over the limit of " + std::to_string(kMaxInputFileBytes) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot be read");
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file that shrank while read is read as far as it goes; one that grew, up to its size.
  text.resize(static_cast<std::size_t>(in.gcount()));
  // A short read sets only the end and fail bits, so bad() alone separates a real read error from
  // a file that shrank.
  if (in.bad()) return fail("cannot be read");
  return text;
}

}  // namespace tb
