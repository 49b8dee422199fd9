// The named fresh file that replaces a target where the unnamed one cannot
// be given a name (no /proc, and linking the descriptor itself takes a
// privilege): this program replaces linkat so that, for one folder, every
// link fails as it does there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/files.h"

using namespace lirk;

namespace {

std::string refused_folder;  // links into it fail with ENOENT
int refused_links = 0;

std::string content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// Every other link is made by the system call itself.
extern "C" int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) noexcept {
  if (!refused_folder.empty() && std::string_view(newpath).starts_with(refused_folder)) {
    ++refused_links;
    errno = ENOENT;
    return -1;
  }
  return static_cast<int>(syscall(SYS_linkat, olddirfd, oldpath, newdirfd, newpath, flags));
}

TEST(IoNamedFreshFile, ReplacesKeepingOwnerGroupAndMode) {
  std::string dir = (std::filesystem::temp_directory_path() / "lirk-linkat-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string file = dir + "/f.svg";
  std::ofstream(file) << "old";
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  refused_folder = dir + "/";
  const Result<void> replaced = io::write_output_file("new", file);
  const Result<void> made = io::write_output_file("made", dir + "/g.svg");
  refused_folder.clear();

  ASSERT_TRUE(replaced) << replaced.error().message;
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_GE(refused_links, 2);  // the unnamed file came first, each time
  EXPECT_EQ(content(file), "new\n");
  EXPECT_EQ(content(dir + "/g.svg"), "made\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f.svg", "g.svg"}));
  std::filesystem::remove_all(dir);
}
