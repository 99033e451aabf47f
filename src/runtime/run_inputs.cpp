/*
 * Keeps each input as a normalised path and, when stat finds the file, as a device and inode pair;
 * an output is then held against one of the two lists. Trees wait in a third list until Refusal
 * drains it, so AddNow and WalkTrees are const and fill mutable members.
 */
#include "runtime/run_inputs.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

namespace toybox::runtime {
namespace {

namespace fs = std::filesystem;

std::optional<std::pair<std::uintmax_t, std::uintmax_t>> IdentityOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;  // follows links, as a write would
  return std::pair<std::uintmax_t, std::uintmax_t>{static_cast<std::uintmax_t>(st.st_dev),
                                                   static_cast<std::uintmax_t>(st.st_ino)};
}

// Resolves links in the part of the path that exists and tidies the rest as text; on an error it
// only tidies.
fs::path Normal(const fs::path& path) {
  std::error_code ec;
  fs::path normal = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::absolute(path, ec).lexically_normal() : normal;
}

}  // namespace

void RunInputs::Add(const fs::path& path, const std::string& what) {
  AddNow(path, what);
}

void RunInputs::AddNow(const fs::path& path, const std::string& what) const {
  // Session::InputsOf passes script and ad paths that may be empty; those name no input.
  if (path.empty()) return;
  inputs_.push_back({Normal(path), what});
  if (auto id = IdentityOf(path)) identities_.emplace_back(*id, what);
}

void RunInputs::AddTree(const fs::path& root, const std::string& what) {
  trees_.emplace_back(root, what);
}

void RunInputs::WalkTrees() const {
  for (const auto& [root, what] : trees_) {
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec)) AddNow(it->path(), what);
    }
  }
  trees_.clear();
}

std::string RunInputs::Refusal(const fs::path& output) const {
  WalkTrees();
  const auto refuse = [&output](const std::string& what) {
    return "\"" + output.string() + "\" is " + what + " of this run; it is never overwritten";
  };
  // An output that exists is judged by identity alone; comparing paths is for one that stat cannot
  // find.
  if (auto id = IdentityOf(output)) {
    for (const auto& [input, what] : identities_) {
      if (input == *id) return refuse(what);
    }
    return {};
  }
  const fs::path normal = Normal(output);
  for (const Input& input : inputs_) {
    if (input.normal == normal) return refuse(input.what);
  }
  return {};
}

}  // namespace toybox::runtime
