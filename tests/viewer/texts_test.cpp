// The chapters' texts as the viewer's keys show them: what Home and End bring into the 22-row window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pxo94nfo/info_data.h"

namespace pxo94nfo {
namespace {

constexpr int kWindowRows = 22;

bool Blank(const uint8_t* row) { return std::all_of(row, row + 80, [](uint8_t c) { return c == ' '; }); }

const uint8_t* Line(const ChapterEntry& c, int k) { return InfoData.data() + c.offset + 80 * k; }

// The rows of a chapter's framed title: its top edge (╔, C9h) to its bottom edge (╚, C8h) in column 1.
std::pair<int, int> TitleBox(const ChapterEntry& c) {
  int top = -1, bottom = -1;
  for (int k = 0; k < c.lines && bottom < 0; ++k) {
    if (Line(c, k)[1] == 0xC9 && top < 0) top = k;
    if (Line(c, k)[1] == 0xC8 && top >= 0) bottom = k;
  }
  return {top, bottom};
}

// End shows a chapter's last 22 lines: in every chapter longer than the window they end in text, not in
// blank rows scrolled up for nothing.
TEST(ChapterTextsTest, EndInALongChapterShowsTextOnItsLastRow) {
  for (size_t n = 1; n < ChapterTable.size(); ++n) {
    const ChapterEntry& c = ChapterTable[n];
    if (c.lines <= kWindowRows) continue;
    EXPECT_FALSE(Blank(Line(c, c.lines - 1))) << "F" << n + 1 << " ends in a blank row";
  }
}

// F9 is two lines longer than the window: Home and End both show its whole title box.
TEST(ChapterTextsTest, F9ShowsItsWholeTitleAtHomeAndAtEnd) {
  const ChapterEntry& f9 = ChapterTable[8];
  ASSERT_GT(f9.lines, kWindowRows);
  const auto [top, bottom] = TitleBox(f9);
  ASSERT_GE(top, 0);
  ASSERT_GT(bottom, top);
  const int end_top = f9.lines - kWindowRows;
  EXPECT_GE(top, end_top) << "End scrolls the title box's top edge away";
  EXPECT_LT(bottom, kWindowRows) << "Home leaves the title box's bottom edge out";
  const std::string title(reinterpret_cast<const char*>(Line(f9, top + 1)), 80);
  EXPECT_NE(title.find("HOW THE DEMO WORKS"), std::string::npos) << title;
}

}  // namespace
}  // namespace pxo94nfo
