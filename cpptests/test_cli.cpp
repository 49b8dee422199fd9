// The command line's number grammars, argument scanner, output and dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"

using namespace lirk;
using namespace lirk::cli;

namespace {

// ---- Number grammars ---------------------------------------------------------

TEST(CliInteger, Grammar) {
  // max is 18446744073709551615; the cases expect it accepted even behind leading zeros, while the
  // next value up must be refused instead of wrapping around to a small number.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Each pair is an input and its expected result. Only an optional plus sign followed by ASCII
  // decimal digits is accepted; a minus sign (even on zero), spaces, a decimal point, hex,
  // exponents, separators, empty text and a bare sign all give nullopt.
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
  // Each input is streamed into a failing expectation so the report names the case that broke.
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_cli_integer(text), want) << text;
  // This view holds two bytes, "1" and a NUL. The parser must look at the whole length and refuse
  // it, not stop at the NUL and return 1.
  EXPECT_EQ(parse_cli_integer(std::string_view("1\0", 2)), std::nullopt);
}

// The second argument is an upper bound. 255 passes and 256 and 1000 are refused. A leading plus
// and zeros are still allowed, so "+0255" reads as 255.
TEST(CliInteger, Width) {
  EXPECT_EQ(parse_cli_integer("255", 255), 255u);
  EXPECT_EQ(parse_cli_integer("+0255", 255), 255u);
  EXPECT_EQ(parse_cli_integer("256", 255), std::nullopt);
  EXPECT_EQ(parse_cli_integer("1000", 255), std::nullopt);
}

// Accepted forms include an exponent in either case, a point with no digits on one side, signed
// infinity words in any letter case, and an overflow such as 1e999, which becomes infinity instead
// of an error.
TEST(CliFloat, Grammar) {
  const std::pair<const char*, double> ok[] = {
      {"1e3", 1000},     {"1E3", 1000},       {"-2.5", -2.5},
      {"+.5", 0.5},      {"5.", 5},           {"0.1", 0.1},
      {"1e-2", 0.01},    {"-inf", -INFINITY}, {"+Infinity", INFINITY},
      {"INF", INFINITY}, {"1e999", INFINITY},
  };
  for (const auto& [text, want] : ok) EXPECT_EQ(parse_cli_float(text), want) << text;
  // NaN never compares equal to itself, so these cases use isnan instead of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(*parse_cli_float("nan")));
  EXPECT_TRUE(std::isnan(*parse_cli_float("-NaN")));
  // -0 compares equal to 0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*parse_cli_float("-0")));
  // Refused: a comma decimal, surrounding spaces, hex floats, underscores, a bare sign or point,
  // an exponent with no digits, an incomplete infinity word, nan with a payload, a doubled sign,
  // two points and a leading non-ASCII byte pair.
  for (const char* bad :
       {"1,5", " 1", "1 ", "0x1p3", "1_000", "", ".", "+", "e5", "1e", "1e+", "infinit", "nan(1)", "--1", "1.2.3",
        "\xc2\xa0"
        "1"}) {
    EXPECT_EQ(parse_cli_float(bad), std::nullopt) << bad;
  }
}

// ---- Cursor and flag tables ---------------------------------------------------

std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// next() gives a pointer to the next word, or nullptr at the end. value() takes the following word
// whatever it looks like, so "-x" counts as a value.
TEST(CliArgCursor, Values) {
  auto args = words({"--path", "-x", ""});
  ArgCursor cur(args);
  EXPECT_EQ(*cur.next(), "--path");
  EXPECT_EQ(*cur.value("--path"), "-x");
  EXPECT_EQ(*cur.value("--path"), "");  // an empty text is a value
  EXPECT_TRUE(cur.done());
  EXPECT_EQ(cur.next(), nullptr);
  // Once the cursor is done, value, integer and number each fail with a message built from the
  // name passed in.
  EXPECT_EQ(cur.value("--input").error().message, "--input requires a value");
  EXPECT_EQ(cur.integer("--decimals").error().message, "--decimals requires a value");
  EXPECT_EQ(cur.number("--scale").error().message, "--scale requires a value");
}

// Each field is a different kind of flag target, so one table covers them all. The defaults show
// which fields a scan left alone.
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
    // Each entry gives a long name, a target whose type chooses how the value is read, and
    // optionally an alias. "--mode" and "--hierarchical" write the same string, and the bool
    // "--minify" takes no value.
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
           // Counts the calls so the test can check that the action runs once for each occurrence.
           ++action_runs;
           return {};
         })},
    };
    // Without a fallback, any word that matches no entry ends the scan with an unknown-option
    // error.
    if (!with_fallback) return scan_flags(args, flags);
    // The fallback gets each word no entry matched, with the cursor just past it, so it can take
    // its own value. Here it claims only "--lirk-eol".
    return scan_flags(args, flags, [this](ArgCursor& cur, const std::string& arg) -> Result<void> {
      if (arg != "--lirk-eol") return std::unexpected(unknown_option(arg));
      auto v = cur.value(arg);
      // Passes the "requires a value" error through unchanged, which ends the scan.
      if (!v) return std::unexpected(v.error());
      seen_by_fallback.push_back(*v);
      return {};
    });
  }
};

TEST(CliScanFlags, Targets) {
  // The list mixes aliases, repeats, signed and exponent numbers, and an "--op" that is itself
  // taken as the value of the "--op" before it.
  Settings s;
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
  // alpha is a uint8_t, so 255 is the largest value its entry may accept.
  EXPECT_EQ(s.alpha, 255);
  EXPECT_EQ(s.scale, 1000);
  EXPECT_EQ(s.at, -INFINITY);
  EXPECT_TRUE(s.minify);
  // "--clustering cutout" came after the default and wrote mode through the alias of
  // "--hierarchical".
  EXPECT_EQ(s.mode, "cutout");
  EXPECT_EQ(s.action_runs, 2);
}

// Names match exactly and are case-sensitive. There is no "=value" form, no bundled short flags
// and no prefix matching. Bare words and "--" are unknown options too.
TEST(CliScanFlags, Errors) {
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
    // ASSERT stops at the first case that wrongly succeeds, before error() would be called on a
    // success.
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(CliScanFlags, FallbackTakesTheRest) {
  Settings s;
  // After the fallback takes "--lirk-eol crlf", the table resumes at "--minify". The final "-i" is
  // consumed as the fallback's value, not read as the input flag.
  ASSERT_TRUE(s.scan(words({"--lirk-eol", "crlf", "--minify", "--lirk-eol", "-i"}), true));
  EXPECT_EQ(s.seen_by_fallback, words({"crlf", "-i"}));
  EXPECT_TRUE(s.minify);
  // The same Settings is reused; the fallback's error becomes the scan's error.
  EXPECT_EQ(s.scan(words({"--lirk-eol"}), true).error().message, "--lirk-eol requires a value");
  EXPECT_EQ(s.scan(words({"--lirk-x"}), true).error().message, "unknown option --lirk-x");
}

TEST(CliScanFlags, LongListsScanInOnePass) {
  std::vector<std::string> args;
  // 200000 words alternate "--op" and "x", giving 100000 appended values. A scan whose cost grows
  // with the square of the list would make this slow.
  for (int i = 0; i < 200000; ++i) args.push_back(i % 2 ? "x" : "--op");
  Settings s;
  ASSERT_TRUE(s.scan(args));
  EXPECT_EQ(s.ops.size(), 100000u);
}

// ---- Output -----------------------------------------------------------------------

TEST(CliOutput, TextReturnedWithoutAFileAndWrittenWithOne) {
  // With no path the text comes back unchanged. With a path it is written and the returned text is
  // empty.
  EXPECT_EQ(*write_file_or_return("abc", std::nullopt), "abc");
  EXPECT_EQ(*write_file_or_return("", std::nullopt), "");
  EXPECT_EQ(*write_file_or_return("abc", std::string("/dev/null")), "");
  // Every write to /dev/full fails with ENOSPC. The message is the system error text followed by
  // "(os error N)".
  EXPECT_EQ(write_file_or_return("x", std::string("/dev/full")).error().message,
            "No space left on device (os error 28)");
}

// ---- The engine ---------------------------------------------------------------------

TEST(CliRun, NeverFailsOnStrangeLists) {
  // args[0] is the command word. The 1000 words after it are single bytes cycling through all 256
  // values, including NUL and control bytes.
  std::vector<std::string> args = {"path"};
  for (int i = 0; i < 1000; ++i) args.push_back(std::string(1, static_cast<char>(i % 256)));
  for (const char* word :
       {"path", "p", "opt", "trace", "trace2", "center", "info", "v", "measure", "s", "b", "x", "l", "nosuch"}) {
    args[0] = word;
    CliResult r = cli_run(args);
    // The exit code stays within 0..2. On failure stdout must be empty and stderr must carry a
    // message.
    EXPECT_TRUE(r.code >= 0 && r.code <= 2) << word;
    if (r.code != 0) {
      EXPECT_TRUE(r.stdout_text.empty());
      EXPECT_FALSE(r.stderr_text.empty());
    }
  }
}

}  // namespace
