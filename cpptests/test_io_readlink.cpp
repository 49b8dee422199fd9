// The bound on the text of a symbolic link, which no link of the kernel
// reaches (it gives at most a page of link text, and the first buffer holds
// that): this program replaces readlink, for one name, with a link whose text
// never ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "io/files.h"

using namespace lirk;

namespace {

std::string endless_link;      // the name whose text never ends
std::size_t largest_read = 0;  // the largest buffer a read of it was given

}  // namespace

// Every other name is read by the system call itself.
extern "C" ssize_t readlink(const char* __restrict path, char* __restrict buf, size_t size) noexcept {
  if (!endless_link.empty() && endless_link == path) {
    largest_read = std::max(largest_read, size);
    // Where the bound is missing, the doubling ends here rather than in
    // the memory of the machine.
    if (size > (std::size_t{64} << 20)) {
      errno = EOVERFLOW;
      return -1;
    }
    std::memset(buf, 'x', size);
    return static_cast<ssize_t>(size);
  }
  return syscall(SYS_readlinkat, AT_FDCWD, path, buf, size);
}

TEST(IoLinkText, EndsPastItsBound) {
  std::string dir = (std::filesystem::temp_directory_path() / "lirk-link-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string link = dir + "/endless";
  std::filesystem::create_symlink("target", link);
  endless_link = link;
  const Result<void> written = io::write_output_file("x", link);
  endless_link.clear();
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, io::os_error(ENAMETOOLONG).message);
  // The buffer doubles from the link's stated size until it is past a
  // megabyte; that read is the last.
  EXPECT_GT(largest_read, std::size_t{1} << 20);
  EXPECT_LE(largest_read, std::size_t{2} << 20);
}
