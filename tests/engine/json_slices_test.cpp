/*
 * Holds the parser that works through a JSON text a slice at a time to the result ParseJson gives
 * for the same text. ExpectAsParseJson parses a text whole, then again through ParseInSlices with
 * three step sizes, and compares the value or the error. The tests feed it hand-made texts, nested
 * ones under tight depth limits, and the game's own content files. kPad makes hand-made texts long
 * enough to be walked, without which much of the slicing would go unused.
 */
#include "engine/json_slices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/input_file.h"
#include "engine/json_parse.h"

namespace tb {
namespace {

// A member long enough that the object holding it is walked rather than parsed in one piece.
const std::string kPad = "\"pad\": \"" + std::string(JsonSlices::kPiece + 10, 'x') + "\"";

struct Sliced {
  std::optional<nlohmann::json> value;
  std::string error;
  int slices = 0;
};

// Step returns true once there is nothing left to do, and only then is the result taken. The loop
// runs its body first, so even an empty text counts as one slice.
Sliced ParseInSlices(std::string_view text, int max_depth, std::size_t bytes) {
  Sliced out;
  JsonSlices slices(text, max_depth);
  do {
    ++out.slices;
  } while (!slices.Step(bytes));
  out.value = slices.Take(&out.error);
  return out;
}

// The value and every refusal as ParseJson gives them, whatever the text does where the walk
// meets it.
void ExpectAsParseJson(const std::string& text, int max_depth = kMaxJsonDepth) {
  std::string error;
  const std::optional<nlohmann::json> whole = ParseJson(text, max_depth, &error);
  // One byte asks for the shortest steps, while 2^30 is far more than even the two-million-byte
  // text below, so the budget alone never stops a step there.
  for (std::size_t bytes : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 30}) {
    SCOPED_TRACE("slices of " + std::to_string(bytes));
    const Sliced sliced = ParseInSlices(text, max_depth, bytes);
    // Ends just this helper, so that no empty value is read below; the calling test goes on to its
    // next text.
    ASSERT_EQ(sliced.value.has_value(), whole.has_value()) << sliced.error << " / " << error;
    if (whole) {
      // Dumped text is compared because -0.0 and 0.0 are equal as numbers but are written
      // differently.
      EXPECT_EQ(sliced.value->dump(), whole->dump());
      // Walked, not handed whole to ParseJson at the end (as a byte-order mark sends it).
      if (bytes == 1 && text.size() > JsonSlices::kPiece && text.front() != '\xEF') {
        EXPECT_GE(sliced.slices, 3);
      }
    } else {
      EXPECT_EQ(sliced.error, error);
    }
  }
}

TEST(JsonSlices, ParsesAndRefusesExactlyAsTheWholeParse) {
  // Has no closing bracket, so that each case can add more items and then close it. In the walked
  // arrays, kPad.substr(6) drops the key and its colon, leaving the long string as an item.
  const std::string big_array = "[" + std::string("\"") + std::string(5000, 'y') + "\"";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"small, one piece", R"({"a": [1, 2.5, "x"]})"},
      {"keys and strings with escapes and brackets",
       "{" + kPad + R"(, "k\"e}y\\": [1, -0.0, 1e5, "]}\",[", true, false, null], "\u00e9": {}})"},
      {"a key given twice keeps its last value", "{" + kPad + R"(, "a": 1, "a": [2], "b": 3})"},
      {"empty containers and blanks", "\n\t{\r\n " + kPad + " ,\n\"e\" : { } , \"f\":[ ] }\n "},
      {"walked arrays", big_array + ", [" + kPad.substr(6) + ", {}], 7, " + big_array + "]]"},
      {"nested walked containers",
       "{" + kPad + ", \"in\": {" + kPad + ", \"in\": [" + big_array + "], 1]}}"},
      {"trailing comma in an object", "{" + kPad + ", \"a\": 1,}"},
      {"trailing comma in an array", big_array + ", 1,]"},
      {"no comma", "{" + kPad + " \"a\": 1}"},
      {"no colon", "{" + kPad + ", \"a\" 1}"},
      {"a key that is not a string", "{" + kPad + ", a: 1}"},
      {"a key that is a number", "{" + kPad + ", 1: 1}"},
      {"a bad literal", "{" + kPad + ", \"a\": tru}"},
      {"a number out of range", "{" + kPad + ", \"a\": 1e400}"},
      {"a leading zero", "{" + kPad + ", \"a\": 01}"},
      {"a number run into a string", "{" + kPad + ", \"a\": 1\"x\"}"},
      {"a byte-order mark before the file", "\xEF\xBB\xBF{" + kPad + "}"},
      {"a byte-order mark before a value", "{" + kPad +
                                               ", \"a\": \xEF\xBB\xBF"
                                               "1}"},
      {"something after the value", "{" + kPad + "} x"},
      {"a second value", "{" + kPad + "} {}"},
      {"cut short", "{" + kPad + ", \"a\": [1, 2"},
      {"cut short in a string", "{" + kPad + ", \"a\": \"abc"},
      {"a close that does not match", "{" + kPad + ", \"a\": [1, 2}}"},
      {"a raw control character", "{" + kPad + ", \"a\": \"\x01\"}"},
      {"a scalar file", "42"},
      {"an empty file", ""},
      {"nested too deep",
       "{" + kPad + ", \"a\": " + std::string(300, '[') + "1" + std::string(300, ']') + "}"},
      {"a million deep", std::string(1'000'000, '[') + std::string(1'000'000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectAsParseJson(c.text);
  }
}

// The walk counts the levels it opens against the limit as ParseJson counts them.
TEST(JsonSlices, CountsTheLevelsItWalksAgainstTheLimit) {
  // Four levels deep: two padded objects that are walked, then [[1]]. Limits 1 to 5 thus fall on
  // both sides of the depth, and levels already open must count when the short inner part is
  // parsed.
  const std::string walked = "{" + kPad + ", \"a\": {" + kPad + ", \"b\": [[1]]}}";
  for (int depth = 1; depth <= 5; ++depth) {
    SCOPED_TRACE(depth);
    ExpectAsParseJson(walked, depth);
  }
}

// Every content file of the game reads the same in slices; a large one takes many.
TEST(JsonSlices, EveryContentFileReadsTheSameInSlices) {
  int files = 0;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(TOYBOX_SOURCE_DIR "/content")) {
    if (e.path().extension() != ".json") continue;
    SCOPED_TRACE(e.path().string());
    const std::optional<std::string> text = ReadInputFile(e.path(), nullptr);
    ASSERT_TRUE(text);
    ExpectAsParseJson(*text);
    ++files;
  }
  // Keeps the test from passing when the folder holds few or no JSON files to compare.
  EXPECT_GT(files, 20);
  const std::optional<std::string> gameplay =
      ReadInputFile(TOYBOX_SOURCE_DIR "/content/scenes/Gameplay.json", nullptr);
  ASSERT_TRUE(gameplay);
  EXPECT_GT(ParseInSlices(*gameplay, kMaxJsonDepth, 32 * 1024).slices, 20);
}

}  // namespace
}  // namespace tb
