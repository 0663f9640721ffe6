// The option parsers: what each accepts and the message of what it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/frontend/options.h"

namespace pc {
namespace {

using ::testing::HasSubstr;

// Each text is refused: parse(text) throws an OptionError whose message holds expected(text).
template <typename Parse, typename Expected>
void ExpectEachRefused(std::initializer_list<const char*> texts, Parse parse, Expected expected) {
  // Each text runs in its own try block and a wrong acceptance is recorded without ending the
  // loop, so one run reports every text that misbehaves. An exception of a type other than
  // OptionError is not caught here and ends the test.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      parse(text);
      ADD_FAILURE() << "accepted";
    } catch (const OptionError& e) {
      // The expected part is computed from the text, so a caller can require the message to quote
      // the refused input.
      EXPECT_THAT(e.what(), HasSubstr(expected(text)));
    }
  }
}

TEST(GusOption, AcceptsPortsAndSizes) {
  struct Case {
    const char* text;
    uint16_t base;
    uint16_t kb;
  };
  // The port is read as hexadecimal whether bare, with 0x or with a trailing h, while the size
  // after the colon is decimal. Without a size the result is 1024.
  for (const Case& c : {Case{"240", 0x240, 1024}, Case{"210:256", 0x210, 256}, Case{"260:768", 0x260, 768},
                        Case{"0x220:512", 0x220, 512}, Case{"250h", 0x250, 1024}}) {
    SCOPED_TRACE(c.text);
    const UltrasoundConfig g = ParseGusOption(c.text);
    EXPECT_EQ(g.base, c.base);
    EXPECT_EQ(g.memory_kb, c.kb);
  }
}

TEST(GusOption, RefusesWithAMessageNamingTheOption) {
  ExpectEachRefused({"", "200", "270", "245", "24", "xyz", "240:", "240:1000", "240:2048", "240:512:1", "240:-256",
                     "+240"},
                    [](const char* text) { ParseGusOption(text); }, [](const char*) { return std::string("--gus"); });
}

TEST(Seconds, ParsesDecimalSecondsToPicoseconds) {
  EXPECT_EQ(ParseSeconds("--until", "12"), 12 * kPicosPerSecond);
  EXPECT_EQ(ParseSeconds("--until", "0.5"), kPicosPerSecond / 2);
  EXPECT_EQ(ParseSeconds("--until", "1.000000000001"), kPicosPerSecond + 1);
  // The upper end of the range: 9000000 s is 9e18 ps, just under the 9.22e18 that a signed 64-bit
  // integer can hold.
  EXPECT_EQ(ParseSeconds("--until", "9000000"), 9'000'000 * kPicosPerSecond);
  EXPECT_EQ(ParseSeconds("--until", "0.8e-12"), 1);  // rounds to one picosecond
  // Refused with the range in the message, also what lies past the end or rounds to no time at all.
  ExpectEachRefused({"", "0", "-1", "abc", "1s", "nan", "inf", "1e300", " 1", "9000001", "1e-13", "0.4e-12"},
                    [](const char* text) { ParseSeconds("--until", text); },
                    [](const char* text) {
                      return "--until: expected a number of seconds of virtual time from 0.000000000001 "
                             "(one picosecond) to 9000000, got '" + std::string(text) + "'";
                    });
}

TEST(ScreenshotOption, SplitsAtTheFirstColon) {
  // The file name holds a colon of its own, so splitting at the last one would leave
  // "2.5:out/shot" as the time.
  const Screenshot s = ParseScreenshotOption("2.5:out/shot:1.png");
  EXPECT_EQ(s.time, 2500 * kPicosPerMilli);
  EXPECT_EQ(s.file, "out/shot:1.png");
  ExpectEachRefused({"2.5", ":x.png", "2.5:", "x:y.png", "-1:y.png"},
                    [](const char* text) { ParseScreenshotOption(text); },
                    [](const char*) { return std::string("--screenshot-at"); });
}

TEST(KeyScript, ReadsLinesCommentsAndOrdersByFrame) {
  const auto lines = ParseKeyScript(
      "# a script\n"
      "\n"
      "12 Esc down   # press\n"
      "  3 F1 down\r\n"
      "12 Esc up\n"
      "3 F1 up\n",
      "k.txt");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].frame, 3);
  EXPECT_EQ(lines[0].key, "F1");
  EXPECT_TRUE(lines[0].down);
  EXPECT_FALSE(lines[1].down);  // same frame: order of the file
  EXPECT_EQ(lines[2].key, "Esc");
  EXPECT_TRUE(lines[2].down);
  // Line numbers start at 1 and count the comment and the blank line, and the entry keeps its
  // number after the sort by frame.
  EXPECT_EQ(lines[2].line, 3);
  EXPECT_FALSE(lines[3].down);
}

TEST(KeyScript, NamesTheFileAndLineOfABadLine) {
  ExpectEachRefused({"x Esc down", "-1 Esc down", "5 Escape down", "5 Esc pressed", "5 Esc", "5 Esc down now"},
                    [](const char* bad) { ParseKeyScript(std::string("1 A down\n# ok\n") + bad + "\n", "keys.txt"); },
                    [](const char*) { return std::string("keys.txt line 3"); });
}

}  // namespace
}  // namespace pc
