// The command line's argument scanner, file reading and output writing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/unicode.h"
#include "cli/args.h"
#include "cli/cli.h"

using namespace lirk;
using namespace lirk::cli;

namespace {

// ---- Number grammars ---------------------------------------------------------

TEST(CliInteger, Grammar) {
  // 18446744073709551615 is the top of the default range. With leading zeros it still parses, but
  // one more must be refused rather than wrap.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Only an optional plus and ASCII digits parse. Minus signs, spaces, points, hex, exponents,
  // underscores, empty text, a bare or doubled sign and non-ASCII digits all give nullopt.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"5", 5},
      {"+5", 5},
      {"007", 7},
      {"0", 0},
      {"+0", 0},
      {"18446744073709551615", max},
      {"000018446744073709551615", max},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-5", std::nullopt},
      {"-0", std::nullopt},
      {"5.0", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1_000", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // a non-ASCII digit
  };
  // Streaming the text labels which case failed.
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_cli_integer(text), want) << text;
  // An embedded NUL after "1" must fail the parse instead of ending the text early and giving 1.
  EXPECT_EQ(parse_cli_integer(std::string_view("1\0", 2)), std::nullopt);
}

// The optional bound caps the result: "+0255" is 255 under a bound of 255, while 256 and 1000 are
// refused.
TEST(CliInteger, Width) {
  EXPECT_EQ(parse_cli_integer("255", 255), 255u);
  EXPECT_EQ(parse_cli_integer("+0255", 255), 255u);
  EXPECT_EQ(parse_cli_integer("256", 255), std::nullopt);
  EXPECT_EQ(parse_cli_integer("1000", 255), std::nullopt);
}

// Exponents in either case, a lone leading or trailing point, any-case infinity words and overflow
// to infinity (1e999) all parse.
TEST(CliFloat, Grammar) {
  const std::pair<const char*, double> ok[] = {
      {"1e3", 1000},     {"1E3", 1000},       {"-2.5", -2.5},
      {"+.5", 0.5},      {"5.", 5},           {"0.1", 0.1},
      {"1e-2", 0.01},    {"-inf", -INFINITY}, {"+Infinity", INFINITY},
      {"INF", INFINITY}, {"1e999", INFINITY},
  };
  for (const auto& [text, want] : ok) EXPECT_EQ(parse_cli_float(text), want) << text;
  // NaN is unequal to everything, itself included, hence isnan.
  EXPECT_TRUE(std::isnan(*parse_cli_float("nan")));
  EXPECT_TRUE(std::isnan(*parse_cli_float("-NaN")));
  // signbit tells -0 from +0, which compare equal.
  EXPECT_TRUE(std::signbit(*parse_cli_float("-0")));
  // Each of these must give nullopt: comma, padding, hex float, underscores, lone sign or point,
  // incomplete exponent, partial word, nan payload, double sign, two points and a non-ASCII
  // prefix.
  for (const char* bad :
       {"1,5", " 1", "1 ", "0x1p3", "1_000", "", ".", "+", "e5", "1e", "1e+", "infinit", "nan(1)", "--1", "1.2.3",
        "\xc2\xa0"
        "1"}) {
    EXPECT_EQ(parse_cli_float(bad), std::nullopt) << bad;
  }
}

// ---- Cursor and flag tables ---------------------------------------------------

std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// After "--path", value() accepts "-x" even though it starts with a dash.
TEST(ArgCursor, Values) {
  auto args = words({"--path", "-x", ""});
  ArgCursor cur(args);
  EXPECT_EQ(*cur.next(), "--path");
  EXPECT_EQ(*cur.value("--path"), "-x");
  EXPECT_EQ(*cur.value("--path"), "");  // an empty text is a value
  EXPECT_TRUE(cur.done());
  EXPECT_EQ(cur.next(), nullptr);
  // Past the end, every getter reports "<name> requires a value" with the name given.
  EXPECT_EQ(cur.value("--input").error().message, "--input requires a value");
  EXPECT_EQ(cur.integer("--decimals").error().message, "--decimals requires a value");
  EXPECT_EQ(cur.number("--scale").error().message, "--scale requires a value");
}

// One field for each target kind accepted by the flag table, plus counters that record what the
// fallback and the action saw.
struct Settings {
  std::optional<std::string> input, output;
  std::string mode = "palette";
  std::vector<std::string> ops;
  std::uint64_t decimals = 4;
  std::optional<std::uint64_t> precision;
  std::uint8_t alpha = 128;
  double scale = 1;
  std::optional<double> at;
  bool minify = false;
  std::vector<std::string> seen_by_fallback;
  int action_runs = 0;

  // Scans `args` with a table over every kind of target.
  Result<void> scan(const std::vector<std::string>& args, bool with_fallback = false) {
    // The target's pointer type picks the reader: strings, optionals, lists, integers bounded by
    // their width, doubles, bools without a value, or a FlagAction callback. A third string is an
    // alias.
    const Flag flags[] = {
        {"--input", &input, "-i"},
        {"--output", &output, "-o"},
        {"--mode", &mode},
        {"--op", &ops},
        {"--decimals", &decimals},
        {"--precision", &precision},
        {"--alpha-threshold", &alpha},
        {"--scale", &scale},
        {"--at", &at},
        {"--minify", &minify},
        {"--hierarchical", &mode, "--clustering"},
        {"--count", FlagAction([this](ArgCursor&) -> Result<void> {
           // Counts each occurrence of "--count".
           ++action_runs;
           return {};
         })},
    };
    // With no fallback, unmatched words are errors.
    if (!with_fallback) return scan_flags(args, flags);
    // Words the table doesn't match reach this lambda, which may read the next word through the
    // cursor.
    return scan_flags(args, flags, [this](ArgCursor& cur, const std::string& arg) -> Result<void> {
      if (arg != "--lirk-eol") return std::unexpected(unknown_option(arg));
      auto v = cur.value(arg);
      // A missing value for "--lirk-eol" ends the scan with the cursor's own error.
      if (!v) return std::unexpected(v.error());
      seen_by_fallback.push_back(*v);
      return {};
    });
  }
};

TEST(ScanFlags, Targets) {
  Settings s;
  // This exercises both aliases, repeated flags, "+007", "1e3", "-inf", and "--op" taken as
  // another "--op"'s value.
  ASSERT_TRUE(s.scan(words({"-i",         "a.svg",    "--input",      "b.svg",  "-o",
                            "-",          "--op",     "scale:2",      "--op",   "--op",
                            "--decimals", "+007",     "--precision",  "3",      "--alpha-threshold",
                            "255",        "--scale",  "1e3",          "--at",   "-inf",
                            "--minify",   "--minify", "--clustering", "cutout", "--count",
                            "--count"})));
  EXPECT_EQ(s.input, "b.svg");  // the last value wins
  EXPECT_EQ(s.output, "-");
  EXPECT_EQ(s.ops, words({"scale:2", "--op"}));  // lists append in order
  EXPECT_EQ(s.decimals, 7u);
  EXPECT_EQ(s.precision, 3u);
  // The uint8_t target limits accepted values to 0..255.
  EXPECT_EQ(s.alpha, 255);
  EXPECT_EQ(s.scale, 1000);
  EXPECT_EQ(s.at, -INFINITY);
  EXPECT_TRUE(s.minify);
  // The alias "--clustering" writes the same string as "--mode" and "--hierarchical".
  EXPECT_EQ(s.mode, "cutout");
  EXPECT_EQ(s.action_runs, 2);
}

TEST(ScanFlags, Errors) {
  // An error uses the entry's long name even when the alias was typed. Names need an exact,
  // case-sensitive match, with no "=value" and no bundled short flags.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {words({"-i"}), "--input requires a value"},
      {words({"-o"}), "--output requires a value"},
      {words({"--clustering"}), "--hierarchical requires a value"},
      {words({"--op"}), "--op requires a value"},
      {words({"--decimals=3"}), "unknown option --decimals=3"},
      {words({"--version"}), "unknown option --version"},
      {words({"-io", "x"}), "unknown option -io"},
      {words({"--"}), "unknown option --"},
      {words({"a.svg"}), "unknown option a.svg"},
      {words({"--Input", "x"}), "unknown option --Input"},
      {words({""}), "unknown option "},
      {words({"--decimals", "-5"}), "--decimals must be an integer"},
      {words({"--decimals", "5.0"}), "--decimals must be an integer"},
      {words({"--decimals", " 5"}), "--decimals must be an integer"},
      {words({"--decimals", ""}), "--decimals must be an integer"},
      {words({"--precision", "18446744073709551616"}), "--precision must be an integer"},
      {words({"--alpha-threshold", "256"}), "--alpha-threshold must be an integer"},
      {words({"--scale", "1,5"}), "--scale must be a number"},
      {words({"--at", "abc"}), "--at must be a number"},
      // The first error ends the scan.
      {words({"--scale", "x", "--bogus"}), "--scale must be a number"},
      {words({"--bogus", "-i"}), "unknown option --bogus"},
  };
  for (const auto& [args, message] : cases) {
    Settings s;
    auto r = s.scan(args);
    // Stops before error() could be read from a successful result.
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(ScanFlags, FallbackTakesTheRest) {
  Settings s;
  // Table scanning resumes after the fallback's words. The trailing "-i" becomes a fallback value,
  // not the input flag.
  ASSERT_TRUE(s.scan(words({"--lirk-eol", "crlf", "--minify", "--lirk-eol", "-i"}), true));
  EXPECT_EQ(s.seen_by_fallback, words({"crlf", "-i"}));
  EXPECT_TRUE(s.minify);
  EXPECT_EQ(s.scan(words({"--lirk-eol"}), true).error().message, "--lirk-eol requires a value");
  // A word the fallback declines gives the usual unknown-option error.
  EXPECT_EQ(s.scan(words({"--lirk-x"}), true).error().message, "unknown option --lirk-x");
}

TEST(ScanFlags, LongListsScanInOnePass) {
  std::vector<std::string> args;
  // Alternating "--op x" 100000 times checks that a long list is appended in full.
  for (int i = 0; i < 200000; ++i) args.push_back(i % 2 ? "x" : "--op");
  Settings s;
  ASSERT_TRUE(s.scan(args));
  EXPECT_EQ(s.ops.size(), 100000u);
}

// ---- Files ----------------------------------------------------------------------

class CliFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the created folder's path.
    char pattern[] = "/tmp/lirk-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // Single quotes keep the path whole for the shell; the fixed prefix and mkdtemp's letters and
    // digits contain no quote.
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  // Binary mode keeps bytes such as \r and invalid UTF-8 exactly as given.
  static void put(const std::string& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // Slurps the whole file through its stream buffer into a string.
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
    // readdir gives no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir;
};

TEST_F(CliFiles, ReadFailures) {
  // Read errors carry the system text and errno as "(os error N)": 2 for a missing file, 21 for a
  // folder, 20 when a path part is a plain file.
  EXPECT_EQ(read_file(path("missing.svg")).error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(dir).error().message, "Is a directory (os error 21)");
  EXPECT_EQ(read_file(path("missing/x.svg")).error().message, "No such file or directory (os error 2)");
  put(path("plain"), "x");
  EXPECT_EQ(read_file(path("plain") + "/x").error().message, "Not a directory (os error 20)");
  // An empty name is reported as a missing file.
  EXPECT_EQ(read_file("").error().message, "No such file or directory (os error 2)");
  // A NUL would cut the name short: "plain\0junk" must not open "plain".
  EXPECT_EQ(read_file(std::string(path("plain")) + std::string("\0junk", 5)).error().message,
            "file name contains a NUL character");
  // read_file_bytes refuses a NUL in the name in the same way.
  EXPECT_EQ(read_file_bytes(std::string("\0", 1)).error().message, "file name contains a NUL character");
}

TEST_F(CliFiles, Utf8) {
  // Each case is a byte string and whether it is valid UTF-8. Valid ones must come back unchanged
  // from read_file. Invalid ones must fail read_file with the UTF-8 message yet still load intact
  // through read_file_bytes.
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
    // PrintToString escapes the raw bytes so a failure shows them readably.
    EXPECT_EQ(is_valid_utf8(bytes), valid) << testing::PrintToString(std::string(bytes));
    put(path("f"), bytes);
    auto text = read_file(path("f"));
    if (valid) {
      ASSERT_TRUE(text);
      EXPECT_EQ(*text, bytes);
    } else {
      EXPECT_EQ(text.error().message, "stream did not contain valid UTF-8");
      EXPECT_EQ(*read_file_bytes(path("f")), bytes);
    }
  }
  // 3 << 20 is 3145728 bytes of 'a' with a newline in the middle; the large file must come back
  // whole.
  std::string big(3 << 20, 'a');
  big[big.size() / 2] = '\n';
  put(path("big"), big);
  EXPECT_EQ(*read_file(path("big")), big);
}

TEST_F(CliFiles, OutputLineFeedRule) {
  // Text returned for stdout is never changed.
  EXPECT_EQ(*write_file_or_return("abc", std::nullopt), "abc");
  EXPECT_EQ(*write_file_or_return("", std::nullopt), "");
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "abc\n"}, {"abc\n", "abc\n"}, {"", "\n"}, {"a\n\n", "a\n\n"}, {"a\r", "a\r\n"}};
  for (const auto& [text, content] : cases) {
    auto r = write_file_or_return(text, path("out.svg"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "");
    EXPECT_EQ(get(path("out.svg")), content);
  }
  // After five writes to the same name, out.svg is the folder's only entry.
  EXPECT_EQ(entries(), words({"out.svg"}));
}

TEST_F(CliFiles, OutputFailures) {
  // Failures covered: a missing parent folder, a folder named with or without a trailing slash, an
  // empty name, a NUL inside the name and a full device.
  EXPECT_EQ(write_file_or_return("x", path("missing/out.svg")).error().message,
            "No such file or directory (os error 2)");
  EXPECT_EQ(write_file_or_return("x", dir).error().message, "Is a directory (os error 21)");
  EXPECT_EQ(write_file_or_return("x", dir + "/").error().message, "Is a directory (os error 21)");
  EXPECT_EQ(write_file_or_return("x", std::string("")).error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(write_file_or_return("x", path("a") + std::string("\0b", 2)).error().message,
            "file name contains a NUL character");
  EXPECT_EQ(write_file_or_return("x", std::string("/dev/full")).error().message,
            "No space left on device (os error 28)");
  // None of these failures leaves a file in the folder.
  EXPECT_TRUE(entries().empty());
}

TEST_F(CliFiles, ReplacingKeepsModeAndFollowsLinks) {
  put(path("real.svg"), "old");
  // The target's mode is set to 0640 so the test can check that rewriting keeps it.
  ASSERT_EQ(chmod(path("real.svg").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.svg", path("link.svg").c_str()), 0);
  ASSERT_TRUE(write_file_or_return("new", path("link.svg")));
  struct stat st;
  ASSERT_EQ(lstat(path("link.svg").c_str(), &st), 0);
  // lstat looks at the link itself, so this shows the link was not replaced by a plain file.
  EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link stays a link
  ASSERT_EQ(stat(path("real.svg").c_str(), &st), 0);
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(get(path("real.svg")), "new\n");

  // A dangling link makes the file it names.
  ASSERT_EQ(symlink("made.svg", path("dangling.svg").c_str()), 0);
  ASSERT_TRUE(write_file_or_return("m", path("dangling.svg")));
  EXPECT_EQ(get(path("made.svg")), "m\n");
  EXPECT_EQ(entries(), words({"dangling.svg", "link.svg", "made.svg", "real.svg"}));

  // A loop of links is refused.
  ASSERT_EQ(symlink("loop2", path("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", path("loop2").c_str()), 0);
  EXPECT_EQ(write_file_or_return("x", path("loop1")).error().message,
            "Too many levels of symbolic links (os error 40)");
}

TEST_F(CliFiles, SameFileAsInput) {
  // The whole file is read into memory before the write, so the write can overwrite the same file.
  put(path("icon.svg"), "<svg/>");
  auto text = read_file(path("icon.svg"));
  ASSERT_TRUE(text);
  ASSERT_TRUE(write_file_or_return(*text + "<!-- -->", path("icon.svg")));
  // The new text plus the trailing newline replaces the old content.
  EXPECT_EQ(get(path("icon.svg")), "<svg/><!-- -->\n");
}

TEST_F(CliFiles, FailedWriteLeavesOldFile) {
  put(path("keep.svg"), "precious");
  // Writes beyond the size limit fail (EFBIG) instead of raising the signal.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Keeps the current limits so they can be put back.
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit drops to 4096 bytes, so the 100000-byte write runs into it.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = write_file_or_return(std::string(100000, 'x'), path("keep.svg"));
  // Limits and the signal handler are restored before any ASSERT can return early and leave them
  // lowered for later tests.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  // EFBIG is errno 27.
  EXPECT_EQ(r.error().message, "File too large (os error 27)");
  // The failed write must leave the old content untouched.
  EXPECT_EQ(get(path("keep.svg")), "precious");
  EXPECT_EQ(entries(), words({"keep.svg"}));  // no temporary file left behind
}

TEST_F(CliFiles, PipesAreWrittenInPlace) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  // With O_NONBLOCK, opening the read end succeeds with no writer, so a reader exists before the
  // write and opening the pipe for writing does not block.
  int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(write_file_or_return("through", path("pipe")));
  char buffer[16] = {};
  // 8 bytes is "through" plus the added newline. The zeroed 16-byte buffer stays NUL-terminated
  // for the string compare.
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 8);
  EXPECT_EQ(std::string(buffer), "through\n");
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(path("pipe").c_str(), &st), 0);
  // The path must still be a FIFO and not a regular file put in its place.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CliFiles, ReadOnlyFileIsRefused) {
  // The superuser passes permission checks, so the refusal could not happen.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  put(path("ro.svg"), "old");
  ASSERT_EQ(chmod(path("ro.svg").c_str(), 0444), 0);
  // EACCES is errno 13, and the old text must remain.
  EXPECT_EQ(write_file_or_return("new", path("ro.svg")).error().message, "Permission denied (os error 13)");
  EXPECT_EQ(get(path("ro.svg")), "old");
}

// ---- The engine ---------------------------------------------------------------------

TEST(CliRun, NeverFailsOnStrangeLists) {
  std::vector<std::string> args = {"path"};
  // After the command word come 1000 one-byte words covering all 256 byte values, NUL included.
  for (int i = 0; i < 1000; ++i) args.push_back(std::string(1, static_cast<char>(i % 256)));
  for (const char* word :
       {"path", "p", "opt", "trace", "trace2", "center", "info", "v", "measure", "s", "b", "x", "l", "nosuch"}) {
    args[0] = word;
    CliResult r = cli_run(args);
    // Codes stay within 0..2. A failing run writes nothing to stdout and a message to stderr.
    EXPECT_TRUE(r.code >= 0 && r.code <= 2) << word;
    if (r.code != 0) {
      EXPECT_TRUE(r.stdout_text.empty());
      EXPECT_FALSE(r.stderr_text.empty());
    }
  }
}

}  // namespace
