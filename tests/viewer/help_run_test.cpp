// What the viewer tells its user: --help with its keys and its own file, and a headless run without a
// key script that says once that the program waits for a key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::Result;

const fs::path kViewer = fs::path(DIST_DIR) / "pxo94nfo";

class ViewerHelp : public testsupport::ProcessTest {
 protected:
  ViewerHelp() : ProcessTest("pxo94nfo") {}

  fs::path Copy() {
    const fs::path exe = dir_ / "pxo94nfo";
    fs::copy_file(kViewer, exe, fs::copy_options::overwrite_existing);
    return exe;
  }
};

TEST_F(ViewerHelp, HelpListsTheViewersKeysItsOwnFileAndTheWindowsKeys) {
  const Result r = RunProgram(kViewer, {"--help"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* text : {"--keys FILE", "F1..F10", "Left, Right", "Up, Down", "Home, End", "Esc",
                           "its last four bytes", "\"pxo94nfo\" on its disk", "Alt+Enter", "F12",
                           "pxo94nfo-shot-<frame>.png", "--no-adlib"}) {
    EXPECT_THAT(r.out, HasSubstr(text));
  }
  // The demo's options are not the viewer's.
  EXPECT_THAT(r.out, Not(HasSubstr("--gus")));
  EXPECT_THAT(r.out, Not(HasSubstr("DAWNSIGHT_PARTS")));
}

// Without keys the first wait is told once, with the time and what to do; with a key script, nothing.
TEST_F(ViewerHelp, AHeadlessRunWithoutKeysSaysOnceThatItWaitsForAKey) {
  const fs::path exe = Copy();
  Result r = RunProgram(exe, {"--headless", "--quiet", "--no-adlib", "--until", "12"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string told = "the program waits for a key (polling the BIOS)";
  EXPECT_THAT(r.err, HasSubstr(told));
  EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << r.err;
  EXPECT_EQ(r.err.find("waits for a key"), r.err.rfind("waits for a key")) << r.err;
  EXPECT_THAT(r.err, HasSubstr("give keys with --keys FILE"));
  // The second run skips the intro: the viewer's loop reads the keyboard port.
  r = RunProgram(exe, {"--headless", "--quiet", "--no-adlib", "--until", "12"});
  EXPECT_THAT(r.err, HasSubstr("the program waits for a key (at the keyboard port)"));

  std::ofstream(dir_ / "keys.txt") << "400 Space down\n401 Space up\n";
  r = RunProgram(exe, {"--headless", "--quiet", "--no-adlib", "--until", "12", "--keys", (dir_ / "keys.txt").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("waits for a key")));
}

}  // namespace
