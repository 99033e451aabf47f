/*
 * Checks how JSON text and input files are accepted or refused. Parsing runs over a table of
 * texts, each with its own depth limit, and a refusal has to come back as an empty result plus a
 * one-line message. The float and int32 range checks run on values parsed by nlohmann::json
 * itself. File reading works in a temporary folder named after the process id and deleted at both
 * ends of the test.
 */
#include "engine/json_parse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/input_file.h"

namespace tb {
namespace {

// Wraps one zero in depth arrays, so Nested(2) is [[0]]. The number adds no level of its own,
// which makes the argument equal to the depth the parser counts.
std::string Nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + "0" +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonParse, RefusesDeepNestingAndNumbersOutOfRangeWithOneLine) {
  struct Case {
    const char* name;
    std::string text;
    int max_depth;
    const char* says;  // empty: parses
  } cases[] = {
      {"at the depth limit", Nested(4), 4, ""},
      {"one level past it", Nested(5), 4, "nested deeper than 4 levels"},
      {"objects count as levels", R"({"a": {"b": {"c": 1}}})", 2, "nested deeper than 2"},
      {"a million deep", Nested(1'000'000), kMaxJsonDepth, "nested deeper than 256"},
      {"a number beyond double", "[1e400]", 8, "out of range"},
      {"a negative one", "{\"x\": -1e999}", 8, "out of range"},
      {"the largest double", "[1.7976931348623157e308]", 8, ""},
      {"broken", "[1, 2", 8, "malformed JSON at byte"},
      {"empty", "", 8, "malformed JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto value = ParseJson(c.text, c.max_depth, &error);
    if (*c.says == '\0') {
      EXPECT_TRUE(value) << error;
    } else {
      EXPECT_FALSE(value);
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

TEST(JsonParse, DepthAndNumberRanges) {
  EXPECT_EQ(JsonDepth(nlohmann::json(3)), 0);
  // The outer array is level 1, the object 2 and the array holding 2 is level 3; the empty array
  // beside it reaches only 2, so the deepest branch decides.
  EXPECT_EQ(JsonDepth(nlohmann::json::parse(R"([1, {"a": [2]}, []])")), 3);
  const auto deep = ParseJson(Nested(kMaxJsonDepth), kMaxJsonDepth, nullptr);
  ASSERT_TRUE(deep);
  EXPECT_EQ(JsonDepth(*deep), kMaxJsonDepth);

  struct Case {
    const char* text;
    bool is_float;
    bool is_int32;
  } cases[] = {
      {"0", true, true},
      {"2147483647", true, true},
      {"-2147483648", true, true},
      {"2147483648", true, false},
      {"18446744073709551615", true, false},  // once read back as -1
      {"-9223372036854775808", true, false},
      {"3.4e38", true, false},
      {"3.5e38", false, false},
      {"1.5", true, false},
      {"\"1\"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto j = nlohmann::json::parse(c.text);
    // 2147483648 is one past the int32 maximum yet well within float range, so the two answers
    // part there. The largest finite float is about 3.4028e38, which puts 3.4e38 inside and 3.5e38
    // outside.
    EXPECT_EQ(IsFloatNumber(j), c.is_float);
    EXPECT_EQ(IsInt32Number(j), c.is_int32);
  }
}

TEST(InputFile, ReadsRegularFilesOnlyAndSaysWhyNot) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("toybox-input-file-test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // ReadInputFile opens the path.
  std::ofstream(dir / "file.json", std::ios::binary) << "[1]";
  std::string error;
  EXPECT_EQ(ReadInputFile(dir / "file.json", &error), "[1]");
  struct Case {
    fs::path path;
    const char* says;
  } cases[] = {
      {dir / "folder", "is a folder"},
      {dir / "missing.json", "does not exist"},
      {"/dev/zero", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_FALSE(ReadInputFile(c.path, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tb
