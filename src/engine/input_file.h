// Reading a file the run was given (content, a script, settings) whole into memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tb {

// Larger than any content file by far; a device or a runaway file is refused rather than
// read until memory runs out.
inline constexpr std::size_t kMaxInputFileBytes = 64 * 1024 * 1024;

// The file's bytes, or nothing with `error` set to why, without the file's name: "is a
// folder, not a file", "cannot be read", "is over the limit of 67108864 bytes". Only regular
// files (or links to them) are read.
std::optional<std::string> ReadInputFile(const std::filesystem::path& path, std::string* error);

}  // namespace tb
