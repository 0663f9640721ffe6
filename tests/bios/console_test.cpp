#include <gtest/gtest.h>

#include <string>

#include "platform/bios/bios.h"
#include "platform/bios/console.h"
#include "platform/machine.h"
#include "tests/bios/bios_test_util.h"

namespace pc {
namespace {

using testing::AttrAt;
using testing::CursorLocation;
using testing::Int;
using testing::ScreenRow;

struct ConsoleTest : ::testing::Test {
  ConsoleTest() {
    m.SetHostOutput([this](std::string_view s) { host += s; });
  }
  Machine m{MachineConfig{}};
  std::string host;
};

TEST_F(ConsoleTest, WritesAtTheCursorInTheCurrentColour) {
  TextConsole con(m);
  Int(m, 0x10, 0x0200, 0, 0, 0x0203);  // row 2, column 3
  con.SetAttribute(0x1E);
  con.Write("Hi");
  EXPECT_EQ(ScreenRow(m, 2, 6), "   Hi ");
  EXPECT_EQ(AttrAt(m, 2, 3), 0x1E);
  EXPECT_EQ(AttrAt(m, 2, 5), 0x07);
  EXPECT_EQ(Int(m, 0x10, 0x0300).dx, 0x0205);
  EXPECT_EQ(CursorLocation(m), 2 * 80 + 5);
  EXPECT_EQ(con.attribute(), 0x1E);
}

TEST_F(ConsoleTest, CarriageReturnLineFeedBackspaceAndWrap) {
  TextConsole con(m);
  con.Write("abc\rX\n");  // LF keeps the column
  EXPECT_EQ(ScreenRow(m, 1, 3), "Xbc");
  EXPECT_EQ(Int(m, 0x10, 0x0300).dx, 0x0201);
  con.Write("\r12\b3\a");
  EXPECT_EQ(ScreenRow(m, 2, 3), "13 ");
  con.Write("\r");
  con.Write(std::string(81, 'w'));  // the 81st character lands on the next row
  EXPECT_EQ(ScreenRow(m, 3, 2), "w ");
  EXPECT_EQ(Int(m, 0x10, 0x0300).dx, 0x0301);
}

TEST_F(ConsoleTest, LineFeedOnTheBottomRowScrollsUpWithTheCurrentAttribute) {
  TextConsole con(m);
  con.WriteLine("top");  // the prompt's row 0 is empty, this is row 1
  Int(m, 0x10, 0x0200, 0, 0, 0x1800);
  con.SetAttribute(0x1F);
  con.Write("last\n");
  EXPECT_EQ(ScreenRow(m, 0, 3), "top");          // row 1 moved up
  EXPECT_EQ(ScreenRow(m, 23, 5), "last ");       // row 24 moved up
  EXPECT_EQ(ScreenRow(m, 24), std::string(80, ' '));
  EXPECT_EQ(AttrAt(m, 24, 0), 0x1F);
  EXPECT_EQ(AttrAt(m, 24, 79), 0x1F);
  EXPECT_EQ(Int(m, 0x10, 0x0300).dx, 0x1804);    // still the bottom row, same column
}

TEST_F(ConsoleTest, HostMirrorIsLineOrientedUtf8) {
  TextConsole con(m);
  con.Write("\n\r \xFB VGA  \r\n");  // trailing spaces kept
  con.Write("   DeWrApInG...\r |\r /");  // CR overwrites from column 0
  EXPECT_EQ(host, "\n \u221A VGA  \n");
  con.Flush();
  EXPECT_EQ(host, "\n \u221A VGA  \n / DeWrApInG...\n");
  con.Flush();  // nothing left
  con.Write("\xE4 Have a nice DOS...\r\n");
  EXPECT_EQ(host, "\n \u221A VGA  \n / DeWrApInG...\n\u03A3 Have a nice DOS...\n");
}

TEST_F(ConsoleTest, ModeSetSendsThePartialLine) {
  TextConsole con(m);
  con.Write("spinner");
  Int(m, 0x10, 0x0013);
  EXPECT_EQ(host, "spinner\n");
}

TEST_F(ConsoleTest, DosConsoleOutputUsesAttribute7) {
  TextConsole con(m);
  con.SetAttribute(0x4F);  // a program's own console colour does not leak into DOS output
  uint8_t text[] = "A\x01$ignored";
  Int(m, 0x21, 0x0900, 0, 0, 0, text);
  Int(m, 0x21, 0x0200, 0, 0, 'z');
  EXPECT_EQ(ScreenRow(m, 1, 4), "A\x01z ");
  EXPECT_EQ(AttrAt(m, 1, 0), 0x07);
  EXPECT_EQ(AttrAt(m, 1, 2), 0x07);
  m.bios().console().Flush();
  EXPECT_EQ(host, "A\u263Az\n");
}

}  // namespace
}  // namespace pc
