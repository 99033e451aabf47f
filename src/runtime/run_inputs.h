// The files a run reads, so that nothing it writes (the trace, screenshots, captures) can
// overwrite one of them: `--prefs p.sqlite --trace p.sqlite` must not wipe the progress.
//
// Files are compared by identity (device and inode), so another spelling of the same path,
// a symbolic link or a hard link to an input is caught too. A path that does not exist yet
// is compared by its absolute, normalised form (the prefs store may not have been made).
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace toybox::runtime {

class RunInputs {
 public:
  // `what` names the input in messages: "the --prefs store", "a content file".
  void Add(const std::filesystem::path& path, const std::string& what);
  // Every file under `root`: the tree is walked when a first output is checked, so that a
  // run that writes nothing (or only later) does not pay for it at start-up.
  void AddTree(const std::filesystem::path& root, const std::string& what);

  // Empty when `output` may be written; otherwise why not, one line:
  // "\"p.sqlite\" is the --prefs store of this run".
  std::string Refusal(const std::filesystem::path& output) const;

 private:
  struct Input {
    std::filesystem::path normal;  // absolute and normalised
    std::string what;
  };
  using Identity = std::pair<std::uintmax_t, std::uintmax_t>;  // device, inode

  void AddNow(const std::filesystem::path& path, const std::string& what) const;
  void WalkTrees() const;

  // Filled as inputs are added, and with the trees' files when they are walked.
  mutable std::vector<Input> inputs_;
  mutable std::vector<std::pair<Identity, std::string>> identities_;
  mutable std::vector<std::pair<std::filesystem::path, std::string>> trees_;  // not walked yet
};

}  // namespace toybox::runtime
