// Whole-file reading and writing with the system's own error texts.
#include "io/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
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

// The failure of read_all's result `e`; `too_large` for an input past its limit.
LirkError read_error(int e, std::string_view too_large = kTextTooLarge) {
  return e == kTooLong ? LirkError(too_large) : os_error(e);
}

// Reads the open file `fd` whole as UTF-8 text of at most limits::kMaxTextFile bytes.
Result<std::string> read_text(int fd) {
  std::string out;
  if (int e = read_all(fd, out, limits::kMaxTextFile)) return std::unexpected(read_error(e));
  if (!is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
  return out;
}

// Opens `path` for reading, whatever kind of file it names.
Result<int> open_input(const std::string& path) {
  if (auto ok = check_file_name(path); !ok) return std::unexpected(ok.error());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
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

// Writes straight into `path`, truncated, and created when `create`: for
// targets that a rename cannot replace, such as devices and pipes.
Result<void> write_in_place(const std::string& path, std::string_view text, bool line_feed, bool create) {
  Fd f(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
  if (f.fd < 0) return std::unexpected(os_error(errno));
  if (int e = write_all(f.fd, text, line_feed)) return std::unexpected(os_error(e));
  if (f.close_now() != 0) return std::unexpected(os_error(errno));
  return {};
}

// Holds back, in this thread, every signal that can be held back while it
// lives; one that came meanwhile arrives when it ends. A finished file that
// takes a fresh name and is then renamed over its target does both under it,
// so that a death by a signal cannot fall between the two and leave the
// fresh name behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Names for fresh files in the folder `dir` (empty, or ending in a slash),
// unique for this process and moment. They are taken with O_EXCL or a link,
// which never take a name that exists; the caller tries the next name when
// one is taken, up to kNameAttempts of them.
class FreshNames {
 public:
  explicit FreshNames(const std::string& dir) : dir_(dir) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    seed_ = (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
            (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  std::string next() {
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    char name[40];
    std::snprintf(name, sizeof name, ".lirk-%016llx.tmp", static_cast<unsigned long long>(seed_));
    return dir_ + name;
  }

 private:
  std::string dir_;
  std::uint64_t seed_ = 0;
};
constexpr int kNameAttempts = 64;

// Gives the fresh file `fd` the owner, group and mode of the file `old` that
// it replaces (when there is one), then writes the text; returns 0 or errno.
// The owner and group are kept where the process may set them: a process
// that may not give the file away still keeps the group when it belongs to
// it. The mode comes last, since a change of owner clears the set-ID bits.
int fill(int fd, const struct stat* old, std::string_view text, bool line_feed) {
  if (old) {
    auto refused = [] { return errno == EPERM || errno == EINVAL; };  // EINVAL: an id the system cannot map
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
      if (!refused()) return errno;
      if (::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0 && !refused()) return errno;
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) return errno;
  }
  return write_all(fd, text, line_feed);
}

// How a replacement through an unnamed file ended: done, or no such file to
// be had here (a kernel or file system without O_TMPFILE, or one whose file
// cannot be given a name), so that a named fresh file must serve.
enum class Unnamed : std::uint8_t { done, unavailable };

// Replaces `target` (the file `old`, or a new file when null) in the folder
// `dir` through a file that has no name while it is written: a death at any
// moment before it is put in place leaves nothing behind. A new file is
// linked under the target's name at once; an existing one is linked under a
// fresh name and renamed over it, with signals held back between the two.
Result<Unnamed> replace_through_unnamed(const std::string& dir, const std::string& target, const struct stat* old,
                                        std::string_view text, bool line_feed) {
  Fd f(::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (f.fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Unnamed::unavailable;
    return std::unexpected(os_error(errno));
  }
  if (int e = fill(f.fd, old, text, line_feed)) return std::unexpected(os_error(e));
  const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
  // Gives the file the name `name`; returns 0 or errno. Without /proc the
  // descriptor itself is linked, which takes a privilege.
  auto link_as = [&](const std::string& name) {
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    if (::linkat(f.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
  };
  int e = old ? EEXIST : link_as(target);  // EEXIST: the target came meanwhile
  if (e == EEXIST) {
    FreshNames names(dir);
    for (int attempt = 0; attempt < kNameAttempts && e == EEXIST; ++attempt) {
      const std::string temp = names.next();
      SignalsHeld held;
      e = link_as(temp);
      if (e == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
        e = errno;
        ::unlink(temp.c_str());
        return std::unexpected(os_error(e));
      }
    }
  }
  // ENOENT: no way to name the file; EPERM: a file system without hard links.
  if (e == ENOENT || e == EPERM) return Unnamed::unavailable;
  if (e != 0) return std::unexpected(os_error(e));
  if (f.close_now() != 0) return std::unexpected(os_error(errno));
  return Unnamed::done;
}

// Replaces `target` as replace_through_unnamed does, through a named fresh
// file that is removed again when the write fails (a death while it is
// written leaves it behind).
Result<void> replace_through_named(const std::string& dir, const std::string& target, const struct stat* old,
                                   std::string_view text, bool line_feed) {
  FreshNames names(dir);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temp = names.next();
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
  if (int e = fill(f.fd, old, text, line_feed)) return give_up(e);
  if (f.close_now() != 0) return give_up(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(errno);
  return {};
}

// The descriptor of this process that the symbolic link `link` stands for
// (/proc/self/fd/N, where /dev/stdout and /dev/fd/N lead, or the same under
// the process's own number), whatever its text says; -1 for any other link.
int own_descriptor_link(const std::string& link) {
  const auto slash = link.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string_view dir = std::string_view(link).substr(0, slash);
  if (dir != "/proc/self/fd" && dir != "/proc/thread-self/fd" &&
      dir != cat("/proc/", std::to_string(::getpid()), "/fd")) {
    return -1;
  }
  struct statfs fs;
  if (::statfs("/proc/self", &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return -1;
  const std::string_view digits = std::string_view(link).substr(slash + 1);
  int fd = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  return ec == std::errc() && end == digits.data() + digits.size() && fd >= 0 ? fd : -1;
}

// Follows symbolic links from `path` to the name of the file they lead to.
// `st` receives the final entry's status; `exists` tells whether it exists;
// `descriptor` is the first descriptor of this process that a link on the
// way stands for, or -1.
Result<std::string> resolve_links(const std::string& path, struct stat& st, bool& exists, int& descriptor) {
  std::string target = path;
  exists = false;
  descriptor = -1;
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
    if (descriptor < 0) descriptor = own_descriptor_link(target);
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

Result<std::string> read_file_bytes(const std::string& path, std::uint64_t limit, std::string_view too_large) {
  auto fd = open_input(path);
  if (!fd) return std::unexpected(fd.error());
  Fd f(*fd);
  std::string out;
  if (int e = read_all(f.fd, out, limit)) return std::unexpected(read_error(e, too_large));
  return out;
}

Result<std::string> read_file(const std::string& path) {
  auto fd = open_input(path);
  if (!fd) return std::unexpected(fd.error());
  Fd f(*fd);
  return read_text(f.fd);
}

Result<void> write_output_file(std::string_view text, const std::string& path) {
  if (auto ok = check_file_name(path); !ok) return ok;
  const bool line_feed = text.empty() || text.back() != '\n';

  struct stat seen;
  const bool named = ::stat(path.c_str(), &seen) == 0;
  struct stat st;
  bool exists = false;
  int descriptor = -1;
  auto resolved = resolve_links(path, st, exists, descriptor);
  // A name that stands for one of this process's descriptors (/dev/stdout,
  // /proc/self/fd/N) means that descriptor, whatever it has open: the text
  // goes there, at its place, as the shell that opened it goes on writing
  // there (a file renamed into its place would be one the shell never sees,
  // and one opened again by name would be written from its start). A
  // descriptor that does not write is opened again by its name.
  if (named && descriptor >= 0) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
      if (int e = write_all(descriptor, text, line_feed)) return std::unexpected(os_error(e));
      return {};
    }
    return write_in_place(path, text, line_feed, false);
  }
  // What the kernel opens under the name decides: anything but a regular
  // file is written in place.
  if (named && !S_ISREG(seen.st_mode)) return write_in_place(path, text, line_feed, false);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& target = *resolved;
  // A link whose text is no path of the file it leads to: nothing can take
  // that file's place.
  if (named && (!exists || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)) {
    return write_in_place(path, text, line_feed, false);
  }
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(target, text, line_feed, true);
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return std::unexpected(os_error(errno));
  }

  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string_view base = slash == std::string::npos ? std::string_view(target)
                                                           : std::string_view(target).substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return write_in_place(target, text, line_feed, true);

  const struct stat* old = exists ? &st : nullptr;
  auto unnamed = replace_through_unnamed(dir, target, old, text, line_feed);
  if (!unnamed) return std::unexpected(unnamed.error());
  if (*unnamed == Unnamed::done) return {};
  return replace_through_named(dir, target, old, text, line_feed);
}

}  // namespace lirk::io
