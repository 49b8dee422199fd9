// Whole-file reading and writing with the system's own error texts.
#include "io/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/limits.h"
#include "base/unicode.h"

namespace lirk::io {

namespace {

// strerror_r comes in two forms; both are handled.
[[maybe_unused]] const char* error_text(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* error_text(const char* result, const char*) { return result; }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now and reports a failure of close (a late write error).
  int close_now() {
    int r = ::close(fd);
    fd = -1;
    return r;
  }
};

// read_all's result for an input longer than its limit.
constexpr int kTooLong = -1;
const char* const kTextTooLarge = "Input file is too large";

// Reads everything from `fd` into `out`, at most `limit` bytes; returns 0, an
// errno value, or kTooLong once more than `limit` bytes came (the rest is
// left unread).
int read_all(int fd, std::string& out, std::uint64_t limit = UINT64_MAX) {
  struct stat st;
  std::size_t chunk = 64 * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) return kTooLong;
    // One extra byte so that a file of the stated size ends on the first read
    // that returns 0. The hint is capped (limits::kReadHintCap).
    chunk = size < limits::kReadHintCap ? static_cast<std::size_t>(size) + 1 : limits::kReadHintCap;
  }
  // What is read never takes more than one byte past the limit: that byte
  // tells a longer input. A stream of unknown size is read into pieces, each
  // as large as all before it (the last one cut to that byte), and joined
  // once it ends: growing one buffer would hold the old and the new one at
  // once, one and a half times the limit before a stream such as /dev/zero
  // is refused (more, where the string rounds its growth up).
  const std::uint64_t most = limit < SIZE_MAX ? limit + 1 : SIZE_MAX;
  std::vector<std::string> pieces;
  std::uint64_t total = 0;  // bytes in the pieces before the last
  std::size_t used = 0;     // bytes in the last piece
  pieces.emplace_back(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, most)), '\0');
  for (;;) {
    if (used == pieces.back().size()) {
      total += used;
      if (total > limit) return kTooLong;
      pieces.emplace_back(static_cast<std::size_t>(std::min<std::uint64_t>(total, most - total)), '\0');
      used = 0;
    }
    std::string& piece = pieces.back();
    const ssize_t n = ::read(fd, piece.data() + used, piece.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (total + used > limit) return kTooLong;
  pieces.back().resize(used);
  if (pieces.size() == 1) {
    out = std::move(pieces.back());
    return 0;
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(total + used));
  for (std::string& piece : pieces) {
    out += piece;
    std::string().swap(piece);  // gone as soon as copied
  }
  return 0;
}

// The failure of read_all's result `e`.
LirkError read_error(int e) { return e == kTooLong ? LirkError(kTextTooLarge) : os_error(e); }

// Reads the open file `fd` whole as UTF-8 text of at most limits::kMaxTextFile bytes.
Result<std::string> read_text(int fd) {
  std::string out;
  if (int e = read_all(fd, out, limits::kMaxTextFile)) return std::unexpected(read_error(e));
  if (!is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
  return out;
}

// Which files open_input opens: any, or regular files only.
enum class Accept : std::uint8_t { any_file, regular_only };

// Opens `path` for reading; a device, pipe or socket is refused when only
// regular files are accepted (opened without blocking, then the open file
// itself is looked at, so nothing can swap the entry in between).
Result<int> open_input(const std::string& path, Accept accept) {
  const bool regular_only = accept == Accept::regular_only;
  if (auto ok = check_file_name(path); !ok) return std::unexpected(ok.error());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
  if (fd < 0) return std::unexpected(os_error(errno));
  if (regular_only) {
    struct stat st;
    int e = 0;
    if (::fstat(fd, &st) != 0) {
      e = errno;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      e = EINVAL;
    }
    if (e != 0) {
      ::close(fd);
      return std::unexpected(os_error(e));
    }
  }
  return fd;
}

// Writes all of `text`, then a line feed when `line_feed`; returns 0 or errno.
int write_all(int fd, std::string_view text, bool line_feed) {
  static const char kLf = '\n';
  const char* p = text.data();
  std::size_t left = text.size();
  std::size_t lf_left = line_feed ? 1 : 0;
  while (left + lf_left > 0) {
    iovec parts[2];
    int count = 0;
    if (left > 0) parts[count++] = {const_cast<char*>(p), left};
    if (lf_left > 0) parts[count++] = {const_cast<char*>(&kLf), 1};
    const ssize_t n = ::writev(fd, parts, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    auto done = static_cast<std::size_t>(n);
    const std::size_t from_text = std::min(done, left);
    p += from_text;
    left -= from_text;
    done -= from_text;
    if (done > 0) lf_left = 0;
  }
  return 0;
}

// Writes straight into `path` (created or truncated): for targets that cannot
// be replaced by a rename, such as devices and pipes.
Result<void> write_in_place(const std::string& path, std::string_view text, bool line_feed) {
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (f.fd < 0) return std::unexpected(os_error(errno));
  if (int e = write_all(f.fd, text, line_feed)) return std::unexpected(os_error(e));
  if (f.close_now() != 0) return std::unexpected(os_error(errno));
  return {};
}

// Follows symbolic links from `path` to the name of the file they lead to.
// `st` receives the final entry's status; `exists` tells whether it exists.
Result<std::string> resolve_links(const std::string& path, struct stat& st, bool& exists) {
  std::string target = path;
  exists = false;
  for (int hops = 0;; ++hops) {
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return target;  // a new file (or the end of a dangling link)
      return std::unexpected(os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return target;
    }
    if (hops >= limits::kMaxLinkHops) return std::unexpected(os_error(ELOOP));
    std::string link(st.st_size > 0 && st.st_size < 65536 ? static_cast<std::size_t>(st.st_size) + 1 : 4097, '\0');
    ssize_t n;
    for (;;) {
      n = ::readlink(target.c_str(), link.data(), link.size());
      if (n < 0) return std::unexpected(os_error(errno));
      if (static_cast<std::size_t>(n) < link.size()) break;
      if (link.size() > limits::kMaxLinkText) return std::unexpected(os_error(ENAMETOOLONG));
      link.resize(link.size() * 2);
    }
    link.resize(static_cast<std::size_t>(n));
    if (!link.empty() && link.front() == '/') {
      target = std::move(link);
    } else {
      const auto slash = target.rfind('/');
      target = slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
  }
}

}  // namespace

LirkError os_error(int number) {
  char buffer[256] = {};
  const char* text = error_text(strerror_r(number, buffer, sizeof buffer), buffer);
  std::string out = text && *text ? text : cat("Unknown error ", std::to_string(number));
  out += " (os error ";
  out += std::to_string(number);
  out += ')';
  return LirkError(std::move(out));
}

Result<void> check_file_name(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail("file name contains a NUL character");
  return {};
}

Result<std::string> read_file_bytes(const std::string& path) {
  auto fd = open_input(path, Accept::any_file);
  if (!fd) return std::unexpected(fd.error());
  Fd f(*fd);
  std::string out;
  if (int e = read_all(f.fd, out)) return std::unexpected(os_error(e));
  return out;
}

Result<std::string> read_file(const std::string& path) {
  auto fd = open_input(path, Accept::any_file);
  if (!fd) return std::unexpected(fd.error());
  Fd f(*fd);
  return read_text(f.fd);
}

Result<std::string> read_regular_file_bytes(const std::string& path) {
  auto fd = open_input(path, Accept::regular_only);
  if (!fd) return std::unexpected(fd.error());
  Fd f(*fd);
  std::string out;
  if (int e = read_all(f.fd, out)) return std::unexpected(os_error(e));
  return out;
}

Result<std::string> read_regular_file(const std::string& path) {
  auto fd = open_input(path, Accept::regular_only);
  if (!fd) return std::unexpected(fd.error());
  Fd f(*fd);
  return read_text(f.fd);
}

Result<void> write_output_file(std::string_view text, const std::string& path) {
  if (auto ok = check_file_name(path); !ok) return ok;
  const bool line_feed = text.empty() || text.back() != '\n';

  struct stat st;
  bool exists = false;
  auto resolved = resolve_links(path, st, exists);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& target = *resolved;
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(target, text, line_feed);
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return std::unexpected(os_error(errno));
  }

  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string_view base = slash == std::string::npos ? std::string_view(target)
                                                           : std::string_view(target).substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return write_in_place(target, text, line_feed);

  // A fresh file beside the target; the name is unique for this process and
  // moment, and O_EXCL guarantees that nothing existing is opened.
  std::string temp;
  int fd = -1;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t seed = (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(::getpid()) << 40);
  for (int attempt = 0; attempt < 64; ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    char name[40];
    std::snprintf(name, sizeof name, ".lirk-%016llx.tmp", static_cast<unsigned long long>(seed));
    temp = dir + name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  // A folder that takes no new entries fails here, before the target is touched.
  if (fd < 0) return std::unexpected(os_error(errno));
  Fd f(fd);
  auto give_up = [&](int e) -> Result<void> {
    if (f.fd >= 0) f.close_now();
    ::unlink(temp.c_str());
    return std::unexpected(os_error(e));
  };
  if (exists && ::fchmod(f.fd, st.st_mode & 07777) != 0) return give_up(errno);
  if (int e = write_all(f.fd, text, line_feed)) return give_up(e);
  if (f.close_now() != 0) return give_up(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(errno);
  return {};
}

}  // namespace lirk::io
