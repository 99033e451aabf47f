// The browser storage's entries as the page hands them over: each read on its own.
#include "services/prefs/storage_entries.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace storage_entries_test {
namespace {

using Values = std::map<std::string, PrefValue, std::less<>>;

// Entries are judged one by one: an unknown tag, an empty or 32-bit-overflowing number, a wrong
// element count or a non-string is counted and passed over, so seven bad ones still leave Level 7
// and Sound 1.
TEST(StorageEntries, ABadEntrySkipsOnlyItself) {
  struct Case {
    const char* name;
    std::string json;
    Values values;
    int skipped;
    // False means the whole text was refused: no values come out, not even the good Level entry
    // beside a too deeply nested one, and skipped stays 0.
    bool readable;
  } cases[] = {
      {"progress",
       R"([["Level","i:7"],["sceneName","s:Gameplay"]])",
       {{"Level", 7}, {"sceneName", std::string("Gameplay")}},
       0,
       true},
      // A NUL inside a value is a character like any other.
      {"a NUL in a value",
       std::string(R"([["name","s:a\u0000b"],["Level","i:7"]])"),
       {{"name", std::string("a\0b", 3)}, {"Level", 7}},
       0,
       true},
      {"entries not of the store's form",
       R"([["Level","i:7"],["x","q:1"],["y","i:"],["z","i:99999999999"],["odd"],[1,2],"k",)"
       R"(["w","s:",3],["Sound","i:1"]])",
       {{"Level", 7}, {"Sound", 1}},
       7,
       true},
      {"nested deeper than a list of pairs", R"([["Level","i:7"],[["a"],"i:1"]])", {}, 0, false},
      {"not JSON", "[[\"Level\",\"i:7\"]", {}, 0, false},
      {"not a list", R"({"Level":"i:7"})", {}, 0, false},
      {"empty", "[]", {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StorageEntries e = ParseStorageEntries(c.json);
    EXPECT_EQ(e.values, c.values);
    EXPECT_EQ(e.skipped, c.skipped);
    EXPECT_EQ(e.readable, c.readable);
  }
}

TEST(StorageEntries, ValuesGoBackAsTheyCame) {
  // The string "i:7" looks like an encoded integer and must still come back as a string. The
  // explicit length 3 keeps the characters after the NUL.
  for (const PrefValue& v :
       {PrefValue(0), PrefValue(INT32_MIN), PrefValue(INT32_MAX), PrefValue(std::string()),
        PrefValue(std::string("i:7")), PrefValue(std::string("a\0b", 3))}) {
    EXPECT_EQ(DecodeStoredValue(EncodeStoredValue(v)), v);
  }
}

}  // namespace
}  // namespace storage_entries_test
}  // namespace tb
