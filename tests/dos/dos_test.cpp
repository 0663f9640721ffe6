#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "tests/support/interrupt.h"

namespace fs = std::filesystem;

namespace pc {
namespace {

// A DOS machine over a fresh temporary directory.
class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    char tmpl[] = "/tmp/dos_test_XXXXXX";
    dir_ = fs::path(::mkdtemp(tmpl));
    Put("DATA.BIN", Bytes(1000));
    fs::create_directory(dir_ / "sub");
    Put("sub/Inner.txt", "inner");
    Put("longfilename.txt", "x");
    MachineConfig c;
    c.current_directory = dir_;
    c.time_of_day = {13, 45, 30, 50};
    m_ = std::make_unique<Machine>(c);
  }
  ~DosTest() override {
    std::error_code ec;
    fs::permissions(dir_ / "DATA.BIN", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  static std::string Bytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(i & 0xFF);
    return s;
  }
  void Put(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint8_t* buffer = nullptr) {
    return testsupport::Int(*m_, 0x21, ax, bx, cx, dx, buffer);
  }
  Regs CallName(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    std::vector<uint8_t> z(name.begin(), name.end());
    z.push_back(0);
    return Call(ax, 0, cx, 0, z.data());
  }
  uint16_t OpenOk(const std::string& name, uint8_t access) {
    const Regs r = CallName(static_cast<uint16_t>(0x3D00 | access), name);
    EXPECT_FALSE(r.carry) << name << " error " << r.ax;
    return r.ax;
  }

  fs::path dir_;
  std::unique_ptr<Machine> m_;
};

TEST_F(DosTest, OpenReadSeekAndClose) {
  const uint16_t h = OpenOk("data.bin", 0);  // any case
  EXPECT_GE(h, 5);
  std::array<uint8_t, 10> buf{};
  Regs r = Call(0x3F00, h, 10, 0, buf.data());
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 10);
  EXPECT_EQ(buf[9], 9);

  r = Call(0x4202, h, 0xFFFF, 0xFFFE);  // two bytes before the end
  EXPECT_FALSE(r.carry);
  EXPECT_EQ((r.dx << 16) | r.ax, 998);
  r = Call(0x3F00, h, 10, 0, buf.data());
  EXPECT_EQ(r.ax, 2);  // a short read is no error
  EXPECT_EQ(buf[0], 998 & 0xFF);
  EXPECT_EQ(Call(0x3F00, h, 10, 0, buf.data()).ax, 0);

  r = Call(0x4200, h, 0, 300);
  EXPECT_EQ(r.ax, 300);
  r = Call(0x4201, h, 0xFFFF, 0xFF9C);  // -100 from the current position
  EXPECT_EQ(r.ax, 200);

  EXPECT_FALSE(Call(0x3E00, h).carry);
  r = Call(0x3E00, h);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, Dos::kInvalidHandle);
}

TEST_F(DosTest, WriteAndTruncateWithAZeroCount) {
  const uint16_t h = OpenOk("DATA.BIN", 2);
  Call(0x4200, h, 0, 4);
  uint8_t abc[] = {'a', 'b', 'c'};
  const Regs w = Call(0x4000, h, 3, 0, abc);
  EXPECT_FALSE(w.carry);
  EXPECT_EQ(w.ax, 3);
  EXPECT_EQ(Call(0x4000, h, 0).ax, 0);  // cut at position 7
  Call(0x3E00, h);
  EXPECT_EQ(Get("DATA.BIN"), std::string("\0\1\2\3abc", 7));
}

// A run's first machine keeps a file as it found it before writing it; a machine replaying the run reads
// it so, sees its own writes in later opens, and leaves the disk as the first machine left it.
TEST_F(DosTest, AReplayFindsTheFilesOfPowerOnAndWritesNothing) {
  MachineConfig c;
  c.current_directory = dir_;
  c.power_on_files = std::make_shared<PowerOnFiles>();
  m_ = std::make_unique<Machine>(c);
  uint8_t x[] = {'X'};
  uint16_t h = OpenOk("DATA.BIN", 1);
  Call(0x4000, h, 1, 0, x);
  Call(0x3E00, h);
  ASSERT_EQ(Get("DATA.BIN")[0], 'X');
  ASSERT_EQ(c.power_on_files->contents.count("DATA.BIN"), 1u);
  EXPECT_EQ(c.power_on_files->contents.at("DATA.BIN")[0], 0);

  c.replay = true;
  m_ = std::make_unique<Machine>(c);
  std::array<uint8_t, 2> buf{};
  h = OpenOk("data.bin", 0);
  EXPECT_EQ(Call(0x3F00, h, 2, 0, buf.data()).ax, 2);
  EXPECT_EQ(buf[0], 0) << "the replay reads the file as the run found it at power-on";
  Call(0x3E00, h);
  uint8_t yz[] = {'Y', 'Z'};
  for (const char* name : {"DATA.BIN", "sub/INNER.TXT"}) {
    h = OpenOk(name, 2);
    EXPECT_EQ(Call(0x4000, h, 2, 0, yz).ax, 2);
    Call(0x3E00, h);
    h = OpenOk(name, 0);
    EXPECT_EQ(Call(0x3F00, h, 2, 0, buf.data()).ax, 2);
    EXPECT_EQ(buf[0], 'Y') << name << ": a later open of the replay sees what it wrote";
    Call(0x3E00, h);
  }
  EXPECT_EQ(Get("DATA.BIN")[0], 'X');
  EXPECT_EQ(Get("sub/Inner.txt"), "inner");
  // What fails on the disk fails in a replay too.
  EXPECT_TRUE(CallName(0x3D02, "NOFILE.BIN").carry);
  EXPECT_TRUE(CallName(0x3D02, "../x").carry);
}

TEST_F(DosTest, SubdirectoriesAndEightThreeNames) {
  const uint16_t h = OpenOk("SUB\\INNER.TXT", 0);
  std::array<uint8_t, 8> buf{};
  EXPECT_EQ(Call(0x3F00, h, 8, 0, buf.data()).ax, 5);
  OpenOk("c:sub/inner.txt", 0);
  OpenOk(".\\data.bin", 0);
  OpenOk("DATA.BINARY", 0);  // the extension is cut to three letters, as DOS does
}

TEST_F(DosTest, FailuresGiveTheirErrorNumbers) {
  fs::create_symlink("/etc/hostname", dir_ / "OUT.TXT");
  // A link to a directory outside: what lies there, or not, is not told apart.
  const fs::path outside = dir_.string() + "-outside";
  fs::create_directory(outside);
  std::ofstream(outside / "SECRET.TXT") << "secret";
  fs::create_symlink(outside, dir_ / "cfg");
  fs::create_symlink("../" + outside.filename().string() + "/SECRET.TXT", dir_ / "REL.TXT");
  fs::create_symlink("sub", dir_ / "INSIDE");  // a link that stays inside is followed
  std::string dots;
  for (int i = 0; i < 60; ++i) dots += ".\\";
  struct { const char* name; uint8_t access; uint16_t error; } cases[] = {
      {"missing.txt", 0, Dos::kFileNotFound},
      {"nodir\\data.bin", 0, Dos::kPathNotFound},
      {"data.bin\\x", 0, Dos::kPathNotFound},
      {"..\\data.bin", 0, Dos::kPathNotFound},
      {"sub\\..\\data.bin", 0, Dos::kPathNotFound},
      {"\\data.bin", 0, Dos::kPathNotFound},
      {"C:\\data.bin", 0, Dos::kPathNotFound},
      {"D:data.bin", 0, Dos::kPathNotFound},
      {"OUT.TXT", 0, Dos::kPathNotFound},           // a link that leads out of the directory
      {"longfilename.txt", 0, Dos::kFileNotFound},  // the host name is no 8.3 name: not seen; the DOS name is cut
      {"da*a.bin", 0, Dos::kPathNotFound},
      {"sub", 0, Dos::kAccessDenied},
      {"data.bin", 3, Dos::kInvalidAccessCode},
      {"", 0, Dos::kFileNotFound},
      {"cfg\\secret.txt", 0, Dos::kPathNotFound},
      {"cfg\\nothere.txt", 0, Dos::kPathNotFound},
      {"cfg\\secret.txt", 2, Dos::kPathNotFound},
      {"rel.txt", 0, Dos::kPathNotFound},
      {"inside\\nothere.txt", 0, Dos::kFileNotFound},
  };
  for (const auto& c : cases) {
    const Regs r = CallName(static_cast<uint16_t>(0x3D00 | c.access), c.name);
    EXPECT_TRUE(r.carry) << c.name;
    EXPECT_EQ(r.ax, c.error) << c.name;
  }
  // A path longer than DOS takes (128 characters) is refused, not cut to another name.
  const std::string long_path = dots + "DATA.BIN\\NOTHERE.TXT";
  ASSERT_GT(long_path.size(), 128u);
  Regs r = CallName(0x3D00, long_path);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, Dos::kPathNotFound);
  r = CallName(0x4300, long_path);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, Dos::kPathNotFound);
  OpenOk(dots.substr(0, 2 * 59) + "DATA.BIN", 0);  // 126 characters
  OpenOk("inside\\inner.txt", 0);
  fs::remove_all(outside);
}

// A pipe, a socket or a directory under a file's name is refused at once, whatever the access.
TEST_F(DosTest, OnlyPlainFilesOpen) {
  ASSERT_EQ(::mkfifo((dir_ / "PIPE.MOD").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (dir_ / "SOCK.DAT").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const char* name : {"pipe.mod", "sock.dat", "sub"}) {
    for (uint8_t access : {0, 1, 2}) {
      const Regs r = CallName(static_cast<uint16_t>(0x3D00 | access), name);
      EXPECT_TRUE(r.carry) << name << " " << int{access};
      EXPECT_EQ(r.ax, Dos::kAccessDenied) << name << " " << int{access};
    }
  }
  ::close(sock);
}

// Where the kernel refuses openat2 (an old kernel, a sandbox), no link is followed at all: one that stays
// inside is refused too, one that leads out still is, and plain paths open as before.
TEST_F(DosTest, WithoutOpenat2NoLinkIsFollowed) {
  fs::create_symlink("sub", dir_ / "INSIDE");
  fs::create_symlink("DATA.BIN", dir_ / "ALIAS.BIN");
  fs::create_symlink("/etc", dir_ / "cfg");
  const pid_t child = ::fork();
  if (child == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      ::_exit(99);
    }
    MachineConfig c;
    c.current_directory = dir_;
    Machine m(c);
    const auto open = [&](const char* name, uint8_t access) -> int {
      std::vector<uint8_t> z(name, name + std::strlen(name) + 1);
      Regs r;
      r.ax = static_cast<uint16_t>(0x3D00 | access);
      r.buffer = z.data();
      m.Int(0x21, r);
      return r.carry ? static_cast<int>(static_cast<uint16_t>(r.ax)) : 0;
    };
    int wrong = 0;
    wrong += open("data.bin", 0) != 0;
    wrong += open("sub\\inner.txt", 2) != 0;
    wrong += open("inside\\inner.txt", 0) != Dos::kPathNotFound;
    wrong += open("alias.bin", 0) != Dos::kPathNotFound;
    wrong += open("cfg\\passwd", 0) != Dos::kPathNotFound;
    wrong += open("cfg\\nothere", 0) != Dos::kPathNotFound;
    ::_exit(wrong);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no seccomp filter here to take openat2 away";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "cases with the wrong answer";
}

// A program swaps a subdirectory for a link to a directory outside, over and over, while DOS opens a file
// in it: no read may ever reach the file outside.
TEST_F(DosTest, NoSwapOfADirectoryLeadsOutside) {
  const fs::path outside = dir_.string() + "-secret";
  fs::create_directory(outside);
  std::ofstream(outside / "PASSWD") << "outside";
  fs::create_directory(dir_ / "race");
  std::ofstream(dir_ / "race" / "PASSWD") << "inside!";
  fs::create_symlink(outside, dir_ / "spare");
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, (dir_ / "race").c_str(), AT_FDCWD, (dir_ / "spare").c_str(), RENAME_EXCHANGE) == 0) {
        ++swaps;
      }
    }
  });
  long inside = 0, outside_reads = 0, failed = 0;
  // Until the race has been run both ways and often, however the host schedules the two threads (the
  // time limit only keeps a broken swapper from hanging the test).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((inside < 100 || failed < 100 || swaps.load() < 1000) && std::chrono::steady_clock::now() < give_up) {
    const Regs o = CallName(0x3D00, "race\\passwd");
    if (o.carry) {
      ++failed;
      continue;
    }
    std::array<uint8_t, 16> buf{};
    const Regs r = Call(0x3F00, o.ax, 16, 0, buf.data());
    Call(0x3E00, o.ax);
    const std::string got(buf.begin(), buf.begin() + r.ax);
    if (got == "outside") ++outside_reads;
    else if (got == "inside!") ++inside;
  }
  stop = true;
  swapper.join();
  fs::remove_all(outside);
  EXPECT_EQ(outside_reads, 0);
  EXPECT_GT(inside, 0) << "the race was never run";
  EXPECT_GT(failed, 0) << "the race was never run";
  EXPECT_GT(swaps.load(), 100);
}

TEST_F(DosTest, HandleMisuseIsRefused) {
  const uint16_t ro = OpenOk("data.bin", 0);
  const uint16_t wo = OpenOk("data.bin", 1);
  uint8_t b[4] = {};
  struct { uint16_t ax, handle, error; } cases[] = {
      {0x4000, ro, Dos::kAccessDenied},   {0x3F00, wo, Dos::kAccessDenied},
      {0x3F00, 99, Dos::kInvalidHandle},  {0x4000, 12, Dos::kInvalidHandle},
      {0x4200, 7, Dos::kInvalidHandle},   {0x4203, ro, Dos::kInvalidFunction},
  };
  for (const auto& c : cases) {
    const Regs r = Call(c.ax, c.handle, 4, 0, b);
    EXPECT_TRUE(r.carry) << std::hex << c.ax << " " << c.handle;
    EXPECT_EQ(r.ax, c.error) << std::hex << c.ax << " " << c.handle;
  }
}

TEST_F(DosTest, ARunningExecutableCanStillBeUpdated) {
  fs::copy_file("/bin/sleep", dir_ / "RUNNING.EXE");
  // Links planted where a copy might be made lead outside; they must not be written through.
  const fs::path target = dir_.string() + "-target";
  std::ofstream(target) << "untouched";
  for (const char* planted : {"RUNNING.EXE.dos-copy", ".RUNNING.EXE.dos-copy", "RUNNING.EXE.tmp"}) {
    fs::create_symlink(target, dir_ / planted);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl((dir_ / "RUNNING.EXE").c_str(), "RUNNING.EXE", "5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Until it runs: its /proc entry names the file (fork and exec take what time the host gives them).
  const fs::path self = "/proc/" + std::to_string(child) + "/exe";
  for (std::error_code ec; fs::read_symlink(self, ec) != fs::canonical(dir_ / "RUNNING.EXE");) ::usleep(1000);
  const uintmax_t size = fs::file_size(dir_ / "RUNNING.EXE");
  const uint16_t h = OpenOk("running.exe", 2);
  Call(0x4202, h, 0, 0);
  uint8_t trailer[] = {1, 2, 3, 4};
  EXPECT_EQ(Call(0x4000, h, 4, 0, trailer).ax, 4);
  Call(0x3E00, h);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(fs::file_size(dir_ / "RUNNING.EXE"), size + 4);
  EXPECT_EQ(Get("RUNNING.EXE").substr(size), "\1\2\3\4");
  EXPECT_FALSE(fs::is_symlink(dir_ / "RUNNING.EXE"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "RUNNING.EXE")));
  EXPECT_EQ((fs::status(dir_ / "RUNNING.EXE").permissions() & fs::perms::owner_exec), fs::perms::owner_exec);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");
  // Nothing is left beside it but what was there.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".RUNNING.EXE.dos-copy", "DATA.BIN", "RUNNING.EXE", "RUNNING.EXE.dos-copy",
                                             "RUNNING.EXE.tmp", "longfilename.txt", "sub"}));
  fs::remove(target);
}

// A running program's file, opened through a link inside the directory: reads and seeks need no copy,
// so a close without a write leaves the file itself (nothing made, nothing to fail on a full disk); the
// first write makes the stand-in, which keeps the owner, group and mode, and the close puts it in the
// place of the link's target, the link staying a link. Stand-ins left by a killed run of the same file
// are removed; one a live process holds is not.
TEST_F(DosTest, ABusyFileGetsItsStandInAtTheFirstWrite) {
  fs::copy_file("/bin/sleep", dir_ / "RUNNING.EXE");
  fs::permissions(dir_ / "RUNNING.EXE", static_cast<fs::perms>(0750));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / "RUNNING.EXE").c_str(), 65534, 65534), 0);
  }
  fs::create_symlink("RUNNING.EXE", dir_ / "LINK.EXE");
  const std::string stale = ".RUNNING.EXE.0123456789abcdef.dos-copy", held = ".RUNNING.EXE.fedcba9876543210.dos-copy";
  Put(stale, "left by a killed run");
  Put(held, "a live run's");
  const int holder = ::open((dir_ / held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl((dir_ / "RUNNING.EXE").c_str(), "RUNNING.EXE", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{child};
  const fs::path self = "/proc/" + std::to_string(child) + "/exe";
  for (std::error_code ec; fs::read_symlink(self, ec) != fs::canonical(dir_ / "RUNNING.EXE");) ::usleep(1000);
  const auto inode = [&] {
    struct stat st {};
    return ::stat((dir_ / "RUNNING.EXE").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t before = inode();
  const std::string contents = Get("RUNNING.EXE");

  uint16_t h = OpenOk("link.exe", 2);
  EXPECT_FALSE(fs::exists(dir_ / stale)) << "no process held it";
  EXPECT_TRUE(fs::exists(dir_ / held));
  uint8_t head[4] = {};
  EXPECT_EQ(Call(0x3F00, h, 4, 0, head).ax, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), contents.substr(0, 4));
  Call(0x3E00, h);
  EXPECT_EQ(inode(), before) << "no write, no copy";

  h = OpenOk("link.exe", 2);
  Call(0x4200, h, 0, 8);
  uint8_t word[2] = {0xAB, 0xCD};
  EXPECT_EQ(Call(0x4000, h, 2, 0, word).ax, 2);  // at the position the seek left
  Call(0x3E00, h);
  const std::string after = Get("RUNNING.EXE");
  ASSERT_EQ(after.size(), contents.size());
  EXPECT_EQ(after.substr(8, 2), "\xAB\xCD");
  EXPECT_EQ(after.substr(10), contents.substr(10));
  EXPECT_NE(inode(), before);
  EXPECT_TRUE(fs::is_symlink(dir_ / "LINK.EXE"));
  EXPECT_EQ(fs::read_symlink(dir_ / "LINK.EXE"), "RUNNING.EXE");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "RUNNING.EXE").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  ::close(holder);
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.find("dos-copy") == std::string::npos || name == held) << name;
  }
}

TEST_F(DosTest, TooManyOpenFiles) {
  for (int i = 5; i < 20; ++i) OpenOk("data.bin", 0);
  const Regs r = CallName(0x3D00, "data.bin");
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, Dos::kTooManyOpenFiles);
  Call(0x3E00, 7);
  EXPECT_EQ(OpenOk("data.bin", 0), 7);
}

TEST_F(DosTest, ReadOnlyAttributeIsTheHostWritePermission) {
  Regs r = CallName(0x4300, "data.bin");
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.cx, 0x20);
  EXPECT_FALSE(CallName(0x4301, "data.bin", 0x01).carry);
  EXPECT_EQ(fs::status(dir_ / "DATA.BIN").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(CallName(0x4300, "data.bin").cx, 0x21);
  // Opening a read-only file for writing is refused, even for a host user who could write it.
  for (uint16_t ax : {0x3D01, 0x3D02}) {
    r = CallName(ax, "data.bin");
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, Dos::kAccessDenied);
  }
  OpenOk("data.bin", 0);
  EXPECT_FALSE(CallName(0x4301, "data.bin", 0x00).carry);  // the viewer's unprotect call
  OpenOk("data.bin", 2);
  EXPECT_EQ(CallName(0x4300, "sub").cx, 0x10);
  r = CallName(0x4301, "data.bin", 0x10);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, Dos::kAccessDenied);
  r = CallName(0x4300, "gone.txt");
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, Dos::kFileNotFound);
}

// Read-only takes a file's write permissions and clearing it gives back exactly those; a directory (also
// the current one, through a link) keeps its host permissions.
TEST_F(DosTest, ReadOnlyChangesOnlyAFilesWriteBits) {
  struct Case {
    unsigned before, read_only, cleared;
  };
  for (const Case& c : {Case{0666, 0444, 0666}, Case{0640, 0440, 0640}, Case{0755, 0555, 0755}, Case{0600, 0400, 0600},
                        Case{0444, 0444, 0644}, Case{0620, 0400, 0620}}) {
    SCOPED_TRACE(std::to_string(c.before));
    Put("MODES.TXT", "x");
    fs::permissions(dir_ / "MODES.TXT", static_cast<fs::perms>(c.before));
    const auto mode = [&] { return static_cast<unsigned>(fs::status(dir_ / "MODES.TXT").permissions()); };
    EXPECT_FALSE(CallName(0x4301, "modes.txt", 0x01).carry);
    EXPECT_EQ(mode(), c.read_only);
    EXPECT_FALSE(CallName(0x4301, "modes.txt", 0x01).carry);  // again: nothing more to take
    EXPECT_EQ(mode(), c.read_only);
    EXPECT_FALSE(CallName(0x4301, "modes.txt", 0x20).carry);
    EXPECT_EQ(mode(), c.cleared);
    fs::permissions(dir_ / "MODES.TXT", fs::perms::owner_all);
    fs::remove(dir_ / "MODES.TXT");
  }
  fs::create_symlink(".", dir_ / "HERE");
  ASSERT_EQ(::mkfifo((dir_ / "PIPE.DAT").c_str(), 0644), 0);
  const auto root_mode = fs::status(dir_).permissions();
  const auto sub_mode = fs::status(dir_ / "sub").permissions();
  for (const char* name : {"sub", "here", "pipe.dat"}) {
    const Regs r = CallName(0x4301, name, 0x01);
    EXPECT_TRUE(r.carry) << name;
    EXPECT_EQ(r.ax, Dos::kAccessDenied) << name;
  }
  EXPECT_FALSE(CallName(0x4301, "sub", 0x00).carry);  // clearing: nothing to do
  EXPECT_EQ(fs::status(dir_).permissions(), root_mode);
  EXPECT_EQ(fs::status(dir_ / "sub").permissions(), sub_mode);
  EXPECT_EQ(fs::status(dir_ / "PIPE.DAT").permissions(), static_cast<fs::perms>(0644));
}

// Read-only set in one run and cleared in a later one gives back the bits it took, where the file
// system keeps user attributes.
TEST_F(DosTest, ReadOnlyClearedInALaterRunGivesBackWhatItTook) {
  Put("PROBE.TXT", "x");
  if (::setxattr((dir_ / "PROBE.TXT").c_str(), "user.probe", "1", 1, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes (" << std::strerror(errno) << ")";
  }
  for (const unsigned before : {0666u, 0640u, 0600u}) {
    SCOPED_TRACE(before);
    Put("MODES.TXT", "x");
    fs::permissions(dir_ / "MODES.TXT", static_cast<fs::perms>(before));
    const auto mode = [&] { return static_cast<unsigned>(fs::status(dir_ / "MODES.TXT").permissions()); };
    EXPECT_FALSE(CallName(0x4301, "modes.txt", 0x01).carry);
    EXPECT_EQ(mode(), before & 0555);
    MachineConfig c;
    c.current_directory = dir_;
    m_ = std::make_unique<Machine>(c);  // the next run
    EXPECT_FALSE(CallName(0x4301, "modes.txt", 0x20).carry);
    EXPECT_EQ(mode(), before);
    EXPECT_LT(::getxattr((dir_ / "MODES.TXT").c_str(), "user.dos.write-bits", nullptr, 0), 0) << "nothing left noted";
    fs::remove(dir_ / "MODES.TXT");
  }
}

TEST_F(DosTest, VectorsRoundTrip) {
  Regs set;
  set.ax = 0x2560;
  set.ds = 0x1234;
  set.dx = 0x5678;
  m_->Int(0x21, set);
  const Regs get = Call(0x3560);
  EXPECT_EQ(get.es, 0x1234);
  EXPECT_EQ(get.bx, 0x5678);
  EXPECT_EQ(m_->GetVector(0x60), (FarPtr{0x5678, 0x1234}));
}

TEST_F(DosTest, TimeOfDayStartsAtTheConfiguredTimeAndFollowsTheTicks) {
  Regs r = Call(0x2C00);
  EXPECT_EQ(r.cx, 0x0D2D);  // 13:45
  EXPECT_EQ(r.dx, 0x1E32);  // 30.50 s
  m_->Spend(10 * kPicosPerSecond);
  r = Call(0x2C00);
  EXPECT_EQ(r.cx, 0x0D2D);
  const int hundredths = r.dx.hi() * 100 + r.dx.lo();
  EXPECT_NEAR(hundredths, 4050, 6);  // one tick is 5.5 hundredths
}

TEST_F(DosTest, VolumeSerialIsStableAndFillsTheInfoRecord) {
  std::array<uint8_t, 25> info;
  info.fill(0x01);
  Regs r = Call(0x6900, 0, 0, 0, info.data());
  EXPECT_FALSE(r.carry);
  const uint32_t serial = info[2] | (info[3] << 8) | (info[4] << 16) | (static_cast<uint32_t>(info[5]) << 24);
  EXPECT_EQ(serial, m_->dos().VolumeSerial());
  EXPECT_EQ(info[0] | info[1], 0);
  EXPECT_EQ(std::string(info.begin() + 17, info.end()), "FAT16   ");
  MachineConfig c;
  c.current_directory = dir_ / "sub";
  EXPECT_EQ(Machine{c}.dos().VolumeSerial(), serial);  // the same volume
  r = Call(0x6900, 0x0005, 0, 0, info.data());
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, Dos::kInvalidDrive);
}

TEST_F(DosTest, VolumeSerialDiffersBetweenVolumes) {
  struct stat a {}, b {};
  if (::stat(dir_.c_str(), &a) != 0 || ::stat("/proc", &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second volume";
  }
  MachineConfig c;
  c.current_directory = "/proc";
  EXPECT_NE(Machine{c}.dos().VolumeSerial(), m_->dos().VolumeSerial());
}

TEST_F(DosTest, FlushTypeAheadThenReadWithoutWaiting) {
  m_->keyboard().KeyEvent(Key::kQ, true);
  m_->Spend(kPicosPerMilli);
  Regs r = Call(0x0C06, 0, 0, 0x00FF);
  EXPECT_TRUE(r.zero);
  EXPECT_EQ(r.ax.lo(), 0);
  // Without the flush the key is there; an extended key comes as 0, then its scan code.
  m_->keyboard().KeyEvent(Key::kF3, true);
  m_->Spend(kPicosPerMilli);
  r = Call(0x0600, 0, 0, 0x00FF);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax.lo(), 0x00);
  EXPECT_EQ(Call(0x0700).ax.lo(), 0x3D);
}

TEST_F(DosTest, VersionAndExit) {
  EXPECT_EQ(Call(0x3000).ax, 0x0005);
  try {
    Call(0x4C07);
    FAIL();
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, 7);
  }
}

// Standard output and standard error are the console; what goes to standard error is on the host's
// standard error too, in UTF-8 with the host's line ends.
TEST_F(DosTest, StandardErrorIsTheConsoleAndTheHostsStandardError) {
  std::string host;
  m_->SetHostOutput([&](std::string_view s) { host += s; });
  uint8_t out[] = "out\r\n";
  uint8_t err[] = "err \xE1\r\n";  // CP437 E1h: sharp s
  testing::internal::CaptureStderr();
  EXPECT_EQ(Call(0x4000, 1, 5, 0, out).ax, 5);
  EXPECT_EQ(Call(0x4000, 2, 7, 0, err).ax, 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "err \xC3\x9F\n");
  EXPECT_EQ(host, "out\nerr \xC3\x9F\n");
}

TEST_F(DosTest, OpensAreTraced) {
  std::vector<std::string> lines;
  m_->SetTraceSink([&](std::string_view l) { lines.emplace_back(l); });
  OpenOk("data.bin", 0);
  CallName(0x3D00, "nothere.pcx");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("open data.bin: handle 5"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("open nothere.pcx: error 2"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace pc
