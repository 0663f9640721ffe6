// The score's text: what a musician may write, what becomes which bytes, and the mistakes named by line.
#include <gtest/gtest.h>

#include <string>

#include "tools/modgen/module.h"
#include "tools/modgen/score.h"

namespace modgen {
namespace {

const std::string kHead =
    "title \"test\"\n"                             // 1
    "sample 1 kick kind=kick alias=K\n"            // 2
    "sample 2 bass kind=bass volume=50 finetune=-2\n";  // 3

std::string Rows(const std::string& first_line) {
  return first_line + "\n" + ". . . . . . . . . . . . . . . . *3\n";
}

TEST(Score, MistakesAreNamedByTheirLine) {
  struct Case {
    std::string text;
    int line;
    std::string says;
  };
  const Case cases[] = {
      {"tittle x\n", 1, "'tittle' is not a statement"},
      {kHead + "track t sample=2\n  H-2 . . . . . . . . . . . . . . .\nend\n", 5, "'H-2' is not a note"},
      {kHead + "track t sample=2\n  C-4 . . . . . . . . . . . . . . .\nend\n", 5, "'C-4' is not a note"},
      {kHead + "track t\n  C-2 . . . . . . . . . . . . . . .\nend\n", 5, "which sample?"},
      {kHead + "track t sample=2\n  . . . . . . . . . . . . . . . . *3\nend\n", 6, "has 48 rows; a track has 64"},
      {kHead + "track t sample=2\n  . . . . . . . . . . . . . . . . *5\nend\n", 5, "runs past row 63"},
      {kHead + "track t sample=2\n" + Rows("C-2:4G3 . . . . . . . . . . . . . . ."), 5, "three hex digits"},
      {kHead + "track t sample=2\n" + Rows("C-2:D70 . . . . . . . . . . . . . . ."), 5, "decimal"},
      {kHead + "track t sample=2\n" + Rows("C-2:F00 . . . . . . . . . . . . . . ."), 5, "stop the song"},
      {kHead + "track t sample=9\n", 4, "no such sample"},
      {kHead + "track t sample=2\n" + Rows("C-2@7 . . . . . . . . . . . . . . ."), 5, "no sample '7'"},
      {kHead + "sample 1 snare kind=snare\n", 4, "already defined on line 2"},
      {kHead + "sample 3 s kind=snare alias=K\n", 4, "already belongs to sample 1"},
      {kHead + "sample 3 s kind=snare volume=65\n", 4, "volume goes from 0 to 64"},
      {kHead + "sample 32 s kind=snare\n", 4, "from 1 to 31"},
      {kHead + "sample 3 s\n", 4, "needs a number, a name and kind"},
      {kHead + "track t sample=2\n. . . .\n", 4, "has no 'end'"},
      {kHead + "pattern p t - - -\n", 4, "no track 't'"},
      {kHead + "pattern p - - -\n", 4, "four tracks"},
      {kHead + "order p\n", 4, "no pattern 'p'"},
      {kHead, 0, "no order list"},
      {kHead + "end\n", 4, "without a track"},
      {"speed 40\n", 1, "1..31"},
      {"title \"a title much too long here\"\n", 1, "20"},
      {kHead + "track t sample=2\n" + Rows(". . . . . . . . . . . . . . . .:B05") + "end\npattern p t - - -\norder p\n", 4,
       "jumps to position 5"},
      {kHead + "sample 3 s kind=violin\ntrack t sample=2\n" + Rows(". . . . . . . . . . . . . . . .") +
           "end\npattern p t - - -\norder p\n",
       4, "no instrument kind 'violin'"},
  };
  for (const Case& c : cases) {
    try {
      Build(Parse(c.text));
      ADD_FAILURE() << "no error for:\n" << c.text;
    } catch (const ScoreError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what() << "\n" << c.text;
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.what() << "\nwanted: " << c.says;
    }
  }
}

// The bytes of channel c, row r of stored pattern p.
const uint8_t* CellAt(const Module& m, int p, int r, int c) { return &m.bytes[1084 + 1024 * p + 16 * r + 4 * c]; }

TEST(Score, BecomesTheModulesBytes) {
  const std::string text = kHead +
                           "speed 5\n"
                           "tempo 140\n"
                           "track drums\n"
                           "  K . K:E93 . *4\n"
                           "  . . . . . . . . . . . . . . . . *3\n"
                           "end\n"
                           "track line sample=2\n"
                           "  A-1 C#2@1 B-3:30C G-2@0:047 ---:A0F ...@2 . . . . . . . . . . \n"
                           "  . . . . . . . . . . . . . . . .\n"
                           "  . . . . . . . . . . . . . . . .\n"
                           "  . . . . . . . . . . . . . . . .:B00\n"
                           "end\n"
                           "pattern one  drums line - -\n"
                           "pattern two  -     line - drums\n"
                           "pattern never - - - -\n"
                           "order two one\n"
                           "order two\n";
  const Module m = Build(Parse(text));
  EXPECT_EQ(std::string(m.bytes.begin(), m.bytes.begin() + 4), "test");
  EXPECT_EQ(m.bytes[4], 0) << "padded with zero bytes";
  EXPECT_EQ(m.patterns, 2) << "a pattern never played is not stored";
  EXPECT_EQ(m.song_length, 3);
  EXPECT_EQ(m.bytes[950], 3);
  EXPECT_EQ(m.bytes[951], 127);
  EXPECT_EQ(m.bytes[952], 0) << "numbered in the order first played: two";
  EXPECT_EQ(m.bytes[953], 1);
  EXPECT_EQ(m.bytes[954], 0);
  EXPECT_EQ(std::string(m.bytes.begin() + 1080, m.bytes.begin() + 1084), "M.K.");
  // Sample 2's header: finetune -2 as a nibble, volume 50.
  EXPECT_EQ(m.bytes[20 + 30 + 24], 0x0E);
  EXPECT_EQ(m.bytes[20 + 30 + 25], 50);

  // Pattern 0 is "two": line on channel 1, drums on channel 3; speed and tempo took its free slots on row 0.
  const uint8_t* a1 = CellAt(m, 0, 0, 1);  // A-1 (508 = 0x1FC), sample 2
  EXPECT_EQ(a1[0], 0x01);
  EXPECT_EQ(a1[1], 0xFC);
  EXPECT_EQ(CellAt(m, 0, 0, 0)[2], 0x0F);  // the silent channel's free effect: speed
  EXPECT_EQ(CellAt(m, 0, 0, 0)[3], 5);
  EXPECT_EQ(a1[2], 0x2F);  // the note's free effect: tempo
  EXPECT_EQ(a1[3], 140);
  EXPECT_EQ(CellAt(m, 0, 0, 2)[2], 0);
  const uint8_t* c2 = CellAt(m, 0, 1, 1);  // C#2 (404 = 0x194) with sample 1
  EXPECT_EQ(c2[0], 0x01);
  EXPECT_EQ(c2[1], 0x94);
  EXPECT_EQ(c2[2], 0x10);
  const uint8_t* b3 = CellAt(m, 0, 2, 1);  // B-3 (113), sample 2, tone portamento 0C
  EXPECT_EQ(b3[1], 113);
  EXPECT_EQ(b3[2], 0x23);
  EXPECT_EQ(b3[3], 0x0C);
  const uint8_t* g2 = CellAt(m, 0, 3, 1);  // G-2 (285) without a sample number, arpeggio 47
  EXPECT_EQ(g2[0], 0x01);
  EXPECT_EQ(g2[1], 285 & 0xFF);
  EXPECT_EQ(g2[2], 0x00);
  EXPECT_EQ(g2[3], 0x47);
  const uint8_t* slide = CellAt(m, 0, 4, 1);  // no note, volume slide
  EXPECT_EQ(slide[0] | slide[1], 0);
  EXPECT_EQ(slide[2], 0x0A);
  EXPECT_EQ(slide[3], 0x0F);
  EXPECT_EQ(CellAt(m, 0, 5, 1)[2], 0x20) << "a sample number alone";
  EXPECT_EQ(CellAt(m, 0, 63, 1)[2], 0x0B);
  // The drum name plays sample 1 at C-3 (214); the line repeated four times.
  for (int r : {0, 4, 8, 12}) {
    const uint8_t* k = CellAt(m, 0, r, 3);
    EXPECT_EQ(k[1], 214) << r;
    EXPECT_EQ(k[2] >> 4, 1) << r;
  }
  EXPECT_EQ(CellAt(m, 0, 2, 3)[2], 0x1E);
  EXPECT_EQ(CellAt(m, 0, 2, 3)[3], 0x93);
  EXPECT_EQ(CellAt(m, 0, 16, 3)[1], 0) << "the repeat ends after four";
  // Pattern 1 is "one": drums on channel 0, and its row 0 has no speed: that went to the first played.
  EXPECT_EQ(CellAt(m, 1, 0, 0)[1], 214);
  EXPECT_EQ(CellAt(m, 1, 0, 2)[2], 0);
  // Played: two (64 rows at 5/140), whose last row jumps back to position 0.
  EXPECT_EQ(m.loop_position, 0);
  EXPECT_NEAR(m.seconds, 64 * 5 * 2.5 / 140, 1e-9);
}

TEST(Score, NoteNamesAndTheirPeriods) {
  EXPECT_EQ(NotePeriod("C-1"), 856);
  EXPECT_EQ(NotePeriod("C-2"), 428);
  EXPECT_EQ(NotePeriod("A-2"), 254);
  EXPECT_EQ(NotePeriod("B-3"), 113);
  EXPECT_EQ(NotePeriod("F#3"), 151);
  for (const char* bad : {"E#2", "B#1", "C-0", "C-4", "c-2", "C2", "H-2", "C--"}) EXPECT_FALSE(NotePeriod(bad)) << bad;
}

}  // namespace
}  // namespace modgen
