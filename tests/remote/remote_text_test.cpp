// Reading fetched texts: numbers, log lines and addresses.
#include "remote/remote_text.h"

#include <gtest/gtest.h>

namespace toybox {
namespace {

// Digits may be missing on one side of the point (".5", "7.") but not on both ("."). Exponents,
// hex, "inf" and "nan" are refused although strtof would take them. The long run of nines exceeds
// the largest float, about 3.4e38, and gives no number instead of infinity.
TEST(RemoteText, DecimalNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<float> number;
  } cases[] = {
      {"1", 1.0f},
      {"2.5", 2.5f},
      {"-0.75", -0.75f},
      {"+3", 3.0f},
      {" 1.25\r\n", 1.25f},
      {".5", 0.5f},
      {"7.", 7.0f},
      {"1.2.3", std::nullopt},
      {"0.1.0", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {".", std::nullopt},
      {"abc", std::nullopt},
      {"1e5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1 2", std::nullopt},
      {"--1", std::nullopt},
      {"0x10", std::nullopt},
      {"1e99999", std::nullopt},
      {"99999999999999999999999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDecimal(c.text), c.number);
  }
}

TEST(RemoteText, LogLinesCannotBeSplitOrForged) {
  EXPECT_EQ(ForLog("https://a.test/x"), "https://a.test/x");
  EXPECT_EQ(ForLog("a\nb\r\tc"), "a\\nb\\r\\tc");
  // The length of 8 is passed because the text holds a zero byte; without it the string would end
  // after "x".
  EXPECT_EQ(ForLog(std::string("x\0\x1b[2Jy\x7f", 8)), "x\\x00\\x1b[2Jy\\x7f");
  EXPECT_EQ(ForLog("caf\xc3\xa9"), "caf\xc3\xa9") << "other bytes pass as they are";
}

TEST(RemoteText, AddressesLoseSurroundingWhiteSpaceOnly) {
  // The space inside the address stays, as only the ends are cut.
  EXPECT_EQ(TrimAddress(" https://a.test/x y\n"), "https://a.test/x y");
  EXPECT_EQ(TrimAddress("\r\n"), "");
}

}  // namespace
}  // namespace toybox
