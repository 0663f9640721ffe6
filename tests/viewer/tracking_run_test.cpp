// End to end: a copy of dist/pxo94nfo run as a process in a temporary directory, tracking the drive in its
// own file: the greetings, the intro that they decide, the file's size and trailer, and the exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pxo94nfo/self_size.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ReadFile;
using testsupport::Result;

const fs::path kViewer = fs::path(DIST_DIR) / "pxo94nfo";

const char kVirgin[] = "» You got a virgin copy of our PXO-nFo-Package #1! Be proud!";
const char kSameDrive[] = "» This copy of the PXO-nFo-Package #1 is still on the same drive!";
const char kNewDrive[] = "» This copy of the PXO-nFo-Package #1 found a new drive! Thanks!";
const char kCorrupt[] = "» This PXO-nFo-Package is corrupt! Leech a correct version! Sorry...";
const char kWriteProtected[] = "» Disk is writeprotected! Why? Intro will be shown...";
const char kGoodbye[] = "Σ Have a nice DOS...";

// The size field that the build put into the executable.
pxo94nfo::SelfSizeField SizeField(const fs::path& exe) {
  const std::string bytes = ReadFile(exe);
  const size_t at = bytes.find(std::string(pxo94nfo::kSelfSizeMarker, sizeof pxo94nfo::kSelfSizeMarker));
  pxo94nfo::SelfSizeField f{};
  if (at != std::string::npos) std::memcpy(&f, bytes.data() + at, sizeof f);
  return f;
}

// Keys that get any run through to its end: a key for the write-protection wait, one for each intro
// stage, and ESC pressed and released once the viewer is up. Runs without an intro just see them earlier.
constexpr char kThroughKeys[] =
    "1 Space down\n2 Space up\n"
    "1400 Space down\n1401 Space up\n"
    "2600 Space down\n2601 Space up\n"
    "3200 Esc down\n3201 Esc up\n";

class ViewerTracking : public testsupport::ProcessTest {
 protected:
  ViewerTracking() : ProcessTest("pxo94nfo") {}

  void SetUp() override {
    ProcessTest::SetUp();
    std::ofstream(dir_ / "keys.txt") << kThroughKeys;
  }

  // A copy of the delivered program at dir/pxo94nfo.
  fs::path CopyIn(const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path exe = dir / "pxo94nfo";
    fs::copy_file(kViewer, exe, fs::copy_options::overwrite_existing);
    return exe;
  }

  // Runs the viewer at exe with the current directory cwd (default: the test's directory); what it
  // writes is collected in the test's directory.
  // as_user, when not 0: the user (and group) the run is made as.
  Result Run(const fs::path& exe, const fs::path& cwd = {}, uid_t as_user = 0) {
    const fs::path keys = dir_ / "keys.txt", trace = dir_ / "trace.txt";
    return RunProgram(exe, {"--headless", "--keys", keys, "--trace", trace}, {}, cwd, as_user);
  }

  std::string Trace() { return ReadFile(dir_ / "trace.txt"); }
  bool IntroShown() { return Trace().find("IntroLogo") != std::string::npos; }
};

TEST_F(ViewerTracking, DeliveredProgramIsAVirginCopyWithRoomToReadItAll) {
  const auto size = fs::file_size(kViewer);
  const pxo94nfo::SelfSizeField f = SizeField(kViewer);
  EXPECT_EQ(f.expected_size, size + 4);
  EXPECT_GT(f.buffer_size, f.expected_size);
}

TEST_F(ViewerTracking, VirginThenSameDriveThenANewDrive) {
  const fs::path exe = CopyIn(dir_);
  const auto shipped = fs::file_size(exe);
  const std::string original = ReadFile(exe);

  Result r = Run(exe);
  ASSERT_EQ(r.code, 0) << r.err;
  // The console phase as the host sees it; the spinner's last character stands in column 1.
  EXPECT_THAT(r.out, HasSubstr("\n ■ PARALLAX Orchid Information Package v1.0 ß9\n\n √ VGA-Card found!\n " +
                               std::string(kVirgin) + "\n ? The question is AdLib od NotAdLib. Equal!\n\n"));
  EXPECT_THAT(r.out, HasSubstr(" \\ uNwRaPiNg..."));
  // The screen phase in its order, to the normal end.
  {
    const std::string t = Trace();
    size_t at = 0;
    for (const char* event : {"IntroLogo", "IntroScroller", "EnterViewer", "EndScreen", "end of process 0"}) {
      const size_t found = t.find(event, at);
      ASSERT_NE(found, std::string::npos) << event << " in\n" << t;
      at = found;
    }
  }
  ASSERT_EQ(fs::file_size(exe), shipped + 4);
  const std::string tracked = ReadFile(exe);
  EXPECT_EQ(tracked.substr(0, shipped), original);
  const std::string trailer = tracked.substr(shipped);

  r = Run(exe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kSameDrive));
  EXPECT_FALSE(IntroShown());
  EXPECT_THAT(Trace(), HasSubstr("EnterViewer"));
  EXPECT_EQ(ReadFile(exe), tracked);

  // The copy as it would come from another drive: another serial in its last four bytes.
  {
    std::string other = tracked;
    other[shipped] = static_cast<char>(other[shipped] ^ 0x5A);
    std::ofstream(exe, std::ios::binary | std::ios::trunc) << other;
  }
  r = Run(exe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kNewDrive));
  EXPECT_TRUE(IntroShown());
  EXPECT_EQ(ReadFile(exe), tracked);  // only the last four bytes were rewritten, back to this drive's
  EXPECT_EQ(ReadFile(exe).substr(shipped), trailer);
}

TEST_F(ViewerTracking, ACopyMovedToAnotherVolumeFindsANewDrive) {
  const fs::path exe = CopyIn(dir_);
  ASSERT_EQ(Run(exe).code, 0);
  const fs::path mnt = dir_ / "mnt";
  fs::create_directories(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=512m") != 0) {
    GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const fs::path moved = mnt / "pxo94nfo";
  fs::copy_file(exe, moved);
  const std::string before = ReadFile(moved);
  const Result r = Run(moved, mnt);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kNewDrive));
  const std::string after = ReadFile(moved);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, after.size() - 4), before.substr(0, before.size() - 4));
  EXPECT_NE(after.substr(after.size() - 4), before.substr(before.size() - 4));
}

// On a disk with less room than the program: a copy already tracked there writes nothing and runs as
// one still on the same drive; a virgin copy's trailer write fails as a write, never as a corrupt file,
// and leaves the file and no stand-in behind. (Needs the right to mount a small tmpfs.)
TEST_F(ViewerTracking, ADiskWithLessRoomThanTheProgramIsNoCorruptCopy) {
  const auto shipped = fs::file_size(kViewer);
  const fs::path mnt = dir_ / "small";
  fs::create_directories(mnt);
  const std::string size = "size=" + std::to_string((2 * shipped + (1 << 20)) / 1024) + "k";
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "); run as root to test a full disk";
  }
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const fs::path tracked = CopyIn(mnt / "tracked");
  ASSERT_EQ(Run(tracked, mnt / "tracked").code, 0);
  ASSERT_EQ(fs::file_size(tracked), shipped + 4);
  const fs::path virgin = CopyIn(mnt / "virgin");
  // The rest of the disk filled but 560 KB, less than the program.
  {
    const fs::space_info space = fs::space(mnt);
    ASSERT_GT(space.available, 560u << 10);
    std::ofstream fill(mnt / "fill", std::ios::binary);
    const std::string block(4096, 'x');
    for (uintmax_t left = space.available - (560u << 10); left >= block.size(); left -= block.size()) fill << block;
  }
  ASSERT_LT(fs::space(mnt).available, shipped);
  Result r = Run(tracked, mnt / "tracked");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kSameDrive));
  EXPECT_THAT(r.out, Not(HasSubstr("corrupt")));
  const std::string before = ReadFile(virgin);
  r = Run(virgin, mnt / "virgin");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("corrupt")));
  EXPECT_EQ(ReadFile(virgin), before);
  for (const fs::path& disk : {mnt / "tracked", mnt / "virgin"}) {
    for (const auto& e : fs::directory_iterator(disk)) {
      EXPECT_EQ(e.path().filename().string().find("dos-copy"), std::string::npos) << e.path();
    }
  }
}

// --disk: the program's DOS current directory is the one given, while the options' file names stay the
// host's: the viewer tracks the copy on that disk, and its trace lands in the directory it was started in.
// The last --disk given wins.
TEST_F(ViewerTracking, TracksTheCopyOnTheDiskItIsGiven) {
  const fs::path disk = dir_ / "disk", other = dir_ / "other", cwd = dir_ / "cwd";
  const fs::path exe = CopyIn(disk);
  CopyIn(other);
  fs::create_directories(cwd);
  const auto shipped = fs::file_size(exe);
  const Result r = RunProgram(kViewer, {"--headless", "--keys", dir_ / "keys.txt", "--trace", "trace.txt",
                                        "--disk", other.string(), "--disk", "../disk"},
                              {}, cwd);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kVirgin));
  EXPECT_EQ(fs::file_size(exe), shipped + 4);
  EXPECT_EQ(fs::file_size(other / "pxo94nfo"), shipped);
  EXPECT_THAT(ReadFile(cwd / "trace.txt"), HasSubstr("IntroLogo"));
  EXPECT_FALSE(fs::exists(disk / "trace.txt"));
}

TEST_F(ViewerTracking, AnyOtherSizeIsCorruptAndLeftAlone) {
  const auto shipped = fs::file_size(kViewer);
  // One byte too long for a tracked copy, and one to three bytes more than a virgin one.
  for (uintmax_t size : {shipped + 5, shipped + 1, shipped + 2, shipped + 3, shipped - 1}) {
    const fs::path exe = CopyIn(dir_);
    fs::resize_file(exe, size);  // the program still runs: the tail is not loaded
    const std::string before = ReadFile(exe);
    const Result r = Run(exe);
    EXPECT_EQ(r.code, 1) << size - shipped;
    EXPECT_THAT(r.out, HasSubstr(kCorrupt));
    EXPECT_THAT(r.out, HasSubstr(kGoodbye));
    EXPECT_EQ(ReadFile(exe), before);
  }
}

TEST_F(ViewerTracking, AReadOnlyFileInAWritableDirectoryIsTrackedAndLosesReadOnly) {
  const fs::path exe = CopyIn(dir_);
  fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::others_read);
  const auto shipped = fs::file_size(exe);
  const Result r = Run(exe);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kVirgin));
  EXPECT_EQ(fs::file_size(exe), shipped + 4);
  EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(ViewerTracking, StartedFromAnotherDirectoryItIsUntracked) {
  const fs::path exe = CopyIn(dir_ / "disk");
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  const auto shipped = fs::file_size(exe);
  const Result r = Run(exe, elsewhere);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kWriteProtected));
  EXPECT_THAT(r.out, Not(HasSubstr(kVirgin)));
  EXPECT_TRUE(IntroShown());
  EXPECT_EQ(fs::file_size(exe), shipped);
}

TEST_F(ViewerTracking, AReadOnlyDiskShowsTheIntroAndKeepsTheFile) {
  const fs::path disk = dir_ / "disk";
  const fs::path exe = CopyIn(disk);
  const std::string before = ReadFile(exe);
  struct Unmount {
    fs::path p;
    bool mounted = false;
    ~Unmount() {
      if (mounted) ::umount2(p.c_str(), MNT_DETACH);
    }
  } restore{disk};
  // A read-only filesystem, as a write-protected disk is: the directory made a read-only mount of itself
  // (which needs the right to mount; a directory without write permission would not do, since the file's
  // own attributes can still be set there and only the trailer's stand-in copy would be refused).
  if (::mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
  }
  restore.mounted = true;
  if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "no read-only remount here: " << std::strerror(errno);
  }
  const Result r = Run(exe, disk);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kWriteProtected));
  EXPECT_TRUE(IntroShown());
  EXPECT_EQ(ReadFile(exe), before);
}

// A directory the user may not write is a write-protected disk too. Root writes through permissions, so
// as root the run is made as the user nobody.
TEST_F(ViewerTracking, ADirectoryWithoutWritePermissionShowsTheIntroAndKeepsTheFile) {
  const fs::path disk = dir_ / "disk";
  const fs::path exe = CopyIn(disk);
  const std::string before = ReadFile(exe);
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(exe.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(disk.c_str(), kNobody, kNobody), 0);
    fs::permissions(dir_, fs::perms::all);  // the trace, written by the program
  }
  fs::permissions(disk, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  struct Writable {
    fs::path p;
    ~Writable() { std::error_code ec; fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec); }
  } writable{disk};
  const Result r = Run(exe, disk, root ? kNobody : 0);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(kWriteProtected));
  EXPECT_THAT(r.out, Not(HasSubstr(kCorrupt)));
  EXPECT_TRUE(IntroShown());
  EXPECT_EQ(ReadFile(exe), before);
}

TEST_F(ViewerTracking, NoVgaEndsAfterTheBannerWithExitCodeOne) {
  const fs::path exe = CopyIn(dir_);
  const std::string before = ReadFile(exe);
  const Result r = RunProgram(exe, {"--headless", "--no-vga"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.out, HasSubstr("■ PARALLAX Orchid Information Package v1.0 ß9"));
  EXPECT_THAT(r.out, HasSubstr("» No VGA-Card found!"));
  EXPECT_THAT(r.out, HasSubstr(kGoodbye));
  EXPECT_THAT(r.out, Not(HasSubstr("virgin")));
  EXPECT_EQ(ReadFile(exe), before);
}

// The trailer write goes through a copy that replaces the file when complete: killed at any moment, the
// viewer leaves a complete program behind, virgin or tracked, which runs again.
TEST_F(ViewerTracking, KilledAtAnyMomentItLeavesAProgramThatRuns) {
  const auto shipped = fs::file_size(kViewer);
  const std::string virgin = ReadFile(kViewer);
  using Clock = std::chrono::steady_clock;
  const auto start = [&](const fs::path& disk, const fs::path& exe) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(disk.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) _exit(126);
      ::execl(exe.c_str(), exe.c_str(), "--headless", "--quiet", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  const auto stop = [](pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  };

  // How long this machine takes to get to the tracked file: the sweep below spans twice that.
  Clock::duration to_write{};
  {
    const fs::path disk = dir_ / "measure";
    const fs::path exe = CopyIn(disk);
    const auto t0 = Clock::now();
    const pid_t pid = start(disk, exe);
    while (fs::file_size(exe) == shipped && Clock::now() - t0 < std::chrono::seconds(300)) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    to_write = Clock::now() - t0;
    stop(pid);
    ASSERT_EQ(fs::file_size(exe), shipped + 4);
    fs::remove_all(disk);
  }

  constexpr int kSteps = 40;
  int tracked_seen = 0, virgin_seen = 0;
  for (int step = 0; step < kSteps; ++step) {
    const fs::path disk = dir_ / ("kill" + std::to_string(step));
    const fs::path exe = CopyIn(disk);
    const pid_t pid = start(disk, exe);
    std::this_thread::sleep_for(to_write * 2 * step / kSteps);
    stop(pid);

    const std::string now = ReadFile(exe);
    ASSERT_TRUE(now.size() == shipped || now.size() == shipped + 4) << "step " << step << ": " << now.size();
    ASSERT_EQ(now.substr(0, shipped), virgin) << "step " << step;
    (now.size() == shipped ? virgin_seen : tracked_seen)++;
    const Result again = RunProgram(exe, {"--headless", "--until", "2"}, {}, disk);
    EXPECT_EQ(again.code, 0) << "step " << step << ": " << again.err;
    EXPECT_THAT(again.out, Not(HasSubstr("corrupt"))) << "step " << step;
    // Nothing but the program is left in the directory: the next run removed the stand-in the killed one
    // may have left.
    for (const auto& entry : fs::directory_iterator(disk)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "pxo94nfo" || name == "stdout.txt" || name == "stderr.txt") << "step " << step << ": " << name;
    }
    fs::remove_all(disk);
  }
  RecordProperty("virgin", virgin_seen);
  RecordProperty("tracked", tracked_seen);
}

}  // namespace
