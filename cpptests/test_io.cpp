// Reading whole files and writing them: the system's failures, UTF-8, the
// line feed rule, links, modes, pipes, and old files kept when a write fails.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "io/files.h"

using namespace lirk;
using namespace lirk::io;

namespace {

// Builds a string list from literals so that entries() can be compared with a braced list of
// names.
std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// SetUp gives each test its own new folder and TearDown removes it, so the files, links and pipes
// one test makes never meet another.
class IoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, which is why the pattern is a writable array; on success
    // the array holds the new folder's path.
    char pattern[] = "/tmp/lirk-io-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The single quotes keep the shell from splitting the path. A cleanup that fails makes the
    // test fail.
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the next line reads it.
  static void put(const std::string& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string get(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The entries of the folder, so that left-over temporary files show.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
    // readdir gives no fixed order, so sorting lets the result match a sorted words() list.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

// Read errors take the form "<system message> (os error N)" with the errno value. A missing file,
// a missing parent folder and an empty name each give ENOENT, a folder gives EISDIR, and a path
// through a plain file gives ENOTDIR.
TEST_F(IoFiles, ReadFailures) {
  EXPECT_EQ(read_file(path("missing.svg")).error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(dir).error().message, "Is a directory (os error 21)");
  EXPECT_EQ(read_file(path("missing/x.svg")).error().message, "No such file or directory (os error 2)");
  put(path("plain"), "x");
  EXPECT_EQ(read_file(path("plain") + "/x").error().message, "Not a directory (os error 20)");
  EXPECT_EQ(read_file("").error().message, "No such file or directory (os error 2)");
  // A NUL would cut the name short: "plain\0junk" must not open "plain".
  EXPECT_EQ(read_file(std::string(path("plain")) + std::string("\0junk", 5)).error().message,
            "file name contains a NUL character");
  // A name that is only a NUL must be refused, not treated as the empty name.
  EXPECT_EQ(read_file_bytes(std::string("\0", 1), 16, "too large").error().message,
            "file name contains a NUL character");
}

// Each case is checked directly with is_valid_utf8, then through read_file, which refuses invalid
// bytes with a fixed message. read_file_bytes, with a limit of 64 bytes that no case exceeds,
// still returns them raw.
TEST_F(IoFiles, Utf8) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"plain ascii <svg/>", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xef\xbb\xbf", true},
      {"\xff", false},
      {"\xc3", false},                 // cut short
      {"abc\xe2\x82", false},          // cut short at the end
      {"\xc0\x80", false},             // overlong NUL
      {"\xe0\x80\xaf", false},         // overlong
      {"\xed\xa0\x80", false},         // a surrogate
      {"\xf4\x90\x80\x80", false},     // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},                 // a lone continuation byte
      {"\xc3\xa9\xc3", false},
      {"12345678\xe9", false},         // after a whole ASCII word
  };
  for (const auto& [bytes, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << testing::PrintToString(std::string(bytes));
    put(path("f"), bytes);
    auto text = read_file(path("f"));
    if (valid) {
      ASSERT_TRUE(text);
      EXPECT_EQ(*text, bytes);
    } else {
      EXPECT_EQ(text.error().message, "stream did not contain valid UTF-8");
      EXPECT_EQ(*read_file_bytes(path("f"), 64, "too large"), bytes);
    }
  }
  // 3 << 20 is 3145728 bytes, large enough that the whole text cannot come back from a small
  // single read.
  std::string big(3 << 20, 'a');
  big[big.size() / 2] = '\n';
  put(path("big"), big);
  EXPECT_EQ(*read_file(path("big")), big);
}

// One "\n" is added only where the text does not already end with one: "abc" gains it, "a\n\n" is
// kept, and "" becomes "\n". A final "\r" does not count as an end of line.
TEST_F(IoFiles, OutputLineFeedRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "abc\n"}, {"abc\n", "abc\n"}, {"", "\n"}, {"a\n\n", "a\n\n"}, {"a\r", "a\r\n"}};
  for (const auto& [text, content] : cases) {
    ASSERT_TRUE(write_output_file(text, path("out.svg")));
    EXPECT_EQ(get(path("out.svg")), content);
  }
  // Five replacements leave only out.svg, so no temporary file stays beside the target.
  EXPECT_EQ(entries(), words({"out.svg"}));
}

TEST_F(IoFiles, OutputFailures) {
  EXPECT_EQ(write_output_file("x", path("missing/out.svg")).error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(write_output_file("x", dir).error().message, "Is a directory (os error 21)");
  // A trailing slash on the folder's name still gives EISDIR.
  EXPECT_EQ(write_output_file("x", dir + "/").error().message, "Is a directory (os error 21)");
  EXPECT_EQ(write_output_file("x", std::string("")).error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(write_output_file("x", path("a") + std::string("\0b", 2)).error().message,
            "file name contains a NUL character");
  // /dev/full opens but refuses writes, so ENOSPC shows that errors from writing are reported, not
  // only those from opening.
  EXPECT_EQ(write_output_file("x", std::string("/dev/full")).error().message, "No space left on device (os error 28)");
  EXPECT_TRUE(entries().empty());
}

// A write through a link goes to the file the link names and keeps that file's mode. The link
// itself stays a link rather than becoming a plain file.
TEST_F(IoFiles, ReplacingKeepsModeAndFollowsLinks) {
  put(path("real.svg"), "old");
  ASSERT_EQ(chmod(path("real.svg").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.svg", path("link.svg").c_str()), 0);
  ASSERT_TRUE(write_output_file("new", path("link.svg")));
  struct stat st;
  ASSERT_EQ(lstat(path("link.svg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link stays a link
  ASSERT_EQ(stat(path("real.svg").c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(get(path("real.svg")), "new\n");

  // A dangling link makes the file it names.
  ASSERT_EQ(symlink("made.svg", path("dangling.svg").c_str()), 0);
  ASSERT_TRUE(write_output_file("m", path("dangling.svg")));
  EXPECT_EQ(get(path("made.svg")), "m\n");
  EXPECT_EQ(entries(), words({"dangling.svg", "link.svg", "made.svg", "real.svg"}));

  // A loop of links is refused.
  ASSERT_EQ(symlink("loop2", path("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", path("loop2").c_str()), 0);
  // Links that point at each other give ELOOP (40).
  EXPECT_EQ(write_output_file("x", path("loop1")).error().message, "Too many levels of symbolic links (os error 40)");
}

TEST_F(IoFiles, SameFileAsInput) {
  put(path("icon.svg"), "<svg/>");
  auto text = read_file(path("icon.svg"));
  ASSERT_TRUE(text);
  // Writing back to the path just read works, because read_file returned the whole text in memory.
  ASSERT_TRUE(write_output_file(*text + "<!-- -->", path("icon.svg")));
  EXPECT_EQ(get(path("icon.svg")), "<svg/><!-- -->\n");
}

// A 4096-byte size limit makes writing 100000 bytes fail with EFBIG (27). The old content and a
// listing with only keep.svg show that the new text never reached the target and that any
// temporary file is removed.
TEST_F(IoFiles, FailedWriteLeavesOldFile) {
  put(path("keep.svg"), "precious");
  // Writes beyond the size limit fail (EFBIG) instead of raising the signal.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = write_output_file(std::string(100000, 'x'), path("keep.svg"));
  // The limit and the handler are put back before any assertion, since a failing ASSERT returns at
  // once and would leave the small limit on the whole process.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "File too large (os error 27)");
  EXPECT_EQ(get(path("keep.svg")), "precious");
  EXPECT_EQ(entries(), words({"keep.svg"}));  // no temporary file left behind
}

TEST_F(IoFiles, PipesAreWrittenInPlace) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  // The reader opens first, without blocking, because opening a pipe for writing blocks until some
  // reader has it open.
  int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(write_output_file("through", path("pipe")));
  char buffer[16] = {};
  // The 8 bytes are "through" plus the added line feed. The zeroed 16-byte buffer ends the
  // std::string at the NUL that follows.
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 8);
  EXPECT_EQ(std::string(buffer), "through\n");
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(IoFiles, ReadOnlyFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  put(path("ro.svg"), "old");
  ASSERT_EQ(chmod(path("ro.svg").c_str(), 0444), 0);
  // The folder itself is writable, but the file's own 0444 mode still refuses the write with
  // EACCES (13), and the old text stays.
  EXPECT_EQ(write_output_file("new", path("ro.svg")).error().message, "Permission denied (os error 13)");
  EXPECT_EQ(get(path("ro.svg")), "old");
}

}  // namespace
