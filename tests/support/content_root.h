// A content root in a temporary folder (per process and name): build.json and whatever files
// a test writes, gone with the object.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tb::testing {

class ContentRoot {
 public:
  explicit ContentRoot(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() /
             ("toybox-content-" + name + "-" + std::to_string(::getpid())) / "content") {
    std::filesystem::remove_all(dir_.parent_path());
    std::filesystem::create_directories(dir_ / "scenes");
    std::filesystem::create_directories(dir_ / "templates");
  }
  ~ContentRoot() { std::filesystem::remove_all(dir_.parent_path()); }
  ContentRoot(const ContentRoot&) = delete;
  ContentRoot& operator=(const ContentRoot&) = delete;
  void Write(const std::string& file, const std::string& text) const {
    std::ofstream(dir_ / file) << text;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace tb::testing
