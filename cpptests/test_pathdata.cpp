// The path data model: the tokens and number lists, reading (against the
// token stream and the renderers' grammar), printing, subpaths, and the
// transform list reader and arc forms that no Python function reaches
// directly.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "base/number.h"
#include "pathdata/path.h"
#include "pathdata/tokens.h"
#include "pathdata/transform.h"

using namespace lirk;

namespace {

// Builds strings with the vector's range constructor, so each Token must convert to std::string;
// the checks below compare token texts, not Token values.
std::vector<std::string> texts(const std::vector<Token>& tokens) { return {tokens.begin(), tokens.end()}; }

TEST(PathDataTokens, Cutting) {
  using V = std::vector<std::string>;
  EXPECT_EQ(texts(tokenize_path("M10-20")), (V{"M", "10", "-20"}));
  EXPECT_EQ(texts(tokenize_path("M.5.5")), (V{"M", ".5", ".5"}));
  EXPECT_EQ(texts(tokenize_path("1e5")), (V{"1e5"}));
  // An exponent marker with no digits after it is not taken into the number: the 1 ends there and
  // e becomes its own token, and a sign after it becomes a third token.
  EXPECT_EQ(texts(tokenize_path("1e")), (V{"1", "e"}));
  EXPECT_EQ(texts(tokenize_path("1e+")), (V{"1", "e", "+"}));
  // A sign after e belongs to the exponent only when digits follow it; the next minus then starts
  // a new number, so 1e-2-3 gives two tokens.
  EXPECT_EQ(texts(tokenize_path("1e-2-3")), (V{"1e-2", "-3"}));
  // A second decimal point starts a new number, so packed decimals such as 1.5.3 split into 1.5
  // and .3.
  EXPECT_EQ(texts(tokenize_path("1.5.3")), (V{"1.5", ".3"}));
  // A sign followed by a letter is kept as one token here rather than being split in two.
  EXPECT_EQ(texts(tokenize_path("-e5")), (V{"-e5"}));
  EXPECT_EQ(tokenize_path("M 10,20 L 30 40 z").size(), 7u);
  // A vertical tab and the UTF-8 no-break space both separate tokens, like spaces and commas.
  EXPECT_EQ(texts(tokenize_path("1\v2\xc2\xa0"
                                "3")),
            (V{"1", "2", "3"}));
  // Text made only of separators gives no tokens at all.
  EXPECT_TRUE(tokenize_path(" ,\t\n").empty());
}

TEST(PathDataTokens, StreamMessages) {
  // The tokens are L, -, 2, 10 and x, so positions run from 0 for L to 4 for x.
  TokenStream ts("L - 2 10 x");
  EXPECT_EQ(ts.number("x").error().message, "x requires a number");
  // Each refused read reports the token it met; the message names the offending token only when it
  // is not a letter.
  EXPECT_EQ(ts.number("y").error().message, "Invalid numeric token: -");
  EXPECT_EQ(ts.flag("large-arc-flag").error().message, "Arc command large-arc-flag must be 0 or 1");
  // After the three refusals the stream sits at the 2, the token the flag refused, so that refused
  // flag was not consumed.
  EXPECT_EQ(ts.pos(), 2u);
  ts.advance();
  EXPECT_EQ(*ts.flag("f"), 1);  // 10 reads 1 and leaves 0
  EXPECT_EQ(ts.pos(), 3u);
  // The leftover 0 of the 10 is read as a second flag, which lets arc flags be packed without
  // separators.
  EXPECT_EQ(*ts.flag("f"), 0);
  // The x is neither a number nor a flag, and the flag read reports a missing flag rather than
  // naming the token.
  EXPECT_EQ(ts.flag("sweep-flag").error().message, "Arc command requires sweep-flag");
  ts.advance();
  // Past the last token a number read reports the end of the data, while a flag read reports the
  // missing flag by name.
  EXPECT_EQ(ts.number("x").error().message, "Unexpected end of path data");
  EXPECT_EQ(ts.flag("f").error().message, "Arc command requires f");
}

TEST(PathDataTokens, NumbersFromTokens) {
  EXPECT_EQ(numbers_in_text("10px"), (std::vector<double>{10}));
  EXPECT_EQ(numbers_in_text("translate(5,-3)"), (std::vector<double>{5, -3}));
  // Lone signs and points yield nothing, and 1e yields 1 because the tokenizer splits the e off.
  EXPECT_EQ(numbers_in_text("- . 1e"), (std::vector<double>{1}));
}

TEST(PathDataNumberList, Reading) {
  EXPECT_EQ(*parse_number_list("1, 2", 2, "op"), (std::vector<double>{1, 2}));
  // Empty fields from leading, doubled or trailing commas are skipped, so two numbers are still
  // found.
  EXPECT_EQ(*parse_number_list(",1,, 2 ,", 2, "op"), (std::vector<double>{1, 2}));
  // Infinity is accepted by this reader, unlike the renderer grammar further on.
  EXPECT_TRUE(std::isinf((*parse_number_list("1,inf", 2, "op"))[1]));
  // The name passed in becomes the start of every message, whatever it contains.
  EXPECT_EQ(parse_number_list("1", 2, "scale:1").error().message, "scale:1 requires 2 comma-separated numbers");
  EXPECT_EQ(parse_number_list("1,2,3", 2, "op").error().message, "op requires 2 comma-separated numbers");
  EXPECT_EQ(parse_number_list("1,x", 2, "op").error().message, "op contains an invalid number");
  // A space does not separate numbers here: with one number asked for, 1 2 is a single invalid
  // number.
  EXPECT_EQ(parse_number_list("1 2", 1, "op").error().message, "op contains an invalid number");
}

TEST(PathDataNonNegativeInt, Reading) {
  // A plus sign, minus zero and leading zeros are all accepted; the largest value taken is the
  // signed 64-bit maximum.
  EXPECT_EQ(*parse_non_negative_int("+3", "i"), 3u);
  EXPECT_EQ(*parse_non_negative_int("-0", "i"), 0u);
  EXPECT_EQ(*parse_non_negative_int("007", "i"), 7u);
  EXPECT_EQ(*parse_non_negative_int("9223372036854775807", "i"), 9223372036854775807u);
  // One past the 64-bit signed maximum is refused, as are fractions, exponents, lone signs and
  // leading whitespace; the message echoes the text unchanged.
  for (const char* bad : {"-1", "1.5", "+", "-", "x", "9223372036854775808", " 1", "1e3"}) {
    EXPECT_EQ(parse_non_negative_int(bad, "index").error().message,
              std::string("index must be a non-negative integer: ") + bad);
  }
}

TEST(PathDataParse, RandomBytesNeverCrash) {
  std::mt19937 rng(7);
  const char alphabet[] = "MmLlHhVvCcSsQqTtAaZzbe0123456789.+-, \t";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int len = static_cast<int>(rng() % 40);
    for (int k = 0; k < len; ++k) {
      // About one character in eight is an arbitrary byte, so the reader also meets bytes that
      // belong to no grammar.
      text.push_back(rng() % 8 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)]);
    }
    auto r = PathDataCore::parse(text);
    if (r) {
      // Any text the reader accepts yields at least one segment, with indices running 0, 1, 2 and
      // so on without gaps.
      ASSERT_FALSE(r->segments.empty());
      for (std::size_t k = 0; k < r->segments.size(); ++k) ASSERT_EQ(r->segments[k].index, k);
      ASSERT_EQ(r->segments, recompute_starts(r->segments)) << text;  // starts set while reading
      (void)serialize_path(r->segments, 3, true, false, r->options);
    }
  }
}

// The path reader takes plain numbers straight from the text, without a
// test for the end where 16 bytes are left; every number it reads, in the
// middle of a path or at its very end, must be the float that the number
// grammar gives.
TEST(PathDataParse, PlainNumbersAgreeWithTheNumberGrammar) {
  std::mt19937_64 rng(20261216);
  auto digits = [&](std::size_t n) {
    std::string d;
    // Roughly a quarter of the digits are forced to zero on top of the usual one in ten, giving
    // many leading and trailing zeros.
    for (std::size_t k = 0; k < n; ++k) d.push_back(static_cast<char>('0' + (rng() % 4 == 0 ? 0 : rng() % 10)));
    return d;
  };
  for (int i = 0; i < 100000; ++i) {
    std::string t = rng() % 3 == 0 ? "-" : rng() % 8 == 0 ? "+" : "";
    // The integer part holds 0 to 20 digits and may be empty, as may the fraction, so bare signs
    // and points come up too.
    t += digits(rng() % 21);
    if (rng() % 2) t.append(".").append(digits(rng() % 21));
    if (rng() % 10 == 0) t += rng() % 2 ? "e-3" : "E5";
    const std::optional<double> want = parse_number_text(t);
    // Texts the number grammar refuses are skipped, so only readable numbers are compared.
    if (!want) continue;
    // The third form needs the digits without their sign, because its minus doubles as the
    // separator after the 7.
    const std::string unsigned_t = t.substr(t[0] == '-' || t[0] == '+' ? 1 : 0);
    // The number as x, as y at the end, and as y right after x with a minus.
    const std::pair<std::string, int> texts[] = {
        {std::string("M").append(t).append(",7 L1 1 L22 22 L333 333"), 0},
        {std::string("M7 ").append(t), 1},
        {std::string("M7-").append(unsigned_t), 2},
    };
    // where selects the value checked: 0 is the x of the M, 1 its y at the very end of the text, 2
    // its y after a minus.
    for (const auto& [text, where] : texts) {
      auto r = PathDataCore::parse(text);
      ASSERT_TRUE(r) << text;
      // The M is always the first segment, so its end holds both numbers read.
      const Point end = r->segments.front().end;
      const double got = where == 0 ? end.x : end.y;
      // For the minus form the expected value is minus the absolute value: for t = +0 the text is
      // M7-0 and the y must be -0.0.
      const double expect = where == 2 ? -std::fabs(*want) : *want;
      // Comparing bit patterns separates -0 from 0 and catches any rounding difference in the last
      // bit.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expect)) << text;
    }
  }
}

// The model grammar read by the token stream alone, one argument at a time:
// the general reading that the reader's plain fast path must agree with.
Result<std::vector<Segment>> read_by_token_stream(std::string_view text) {
  TokenStream ts(text);
  // Empty or separator-only text is refused before any command check.
  if (ts.at_end()) return fail("No SVG path tokens found");
  std::vector<Segment> out;
  // cmd stays 0 until the first letter, so leading numbers are refused below.
  char cmd = 0;
  // cur is the current point, sub the start of the subpath, c2 and q the last cubic and quadratic
  // controls kept for reflection.
  Point cur, sub, c2, q;
  // These record whether the previous segment was cubic or quadratic, which decides whether S or T
  // reflects a control or uses cur.
  bool cubic = false, quad = false;
  LirkError error;
  // Both readers store the failure in error and return false, so each caller can return
  // std::unexpected(error) at once.
  auto num = [&](const char* name, double& v) {
    auto r = ts.number(name);
    if (!r) error = r.error();
    else v = *r;
    return r.has_value();
  };
  auto flag = [&](const char* name, double& v) {
    auto r = ts.flag(name);
    if (!r) error = r.error();
    else v = *r;
    return r.has_value();
  };
  // Each segment gets out.size() as its index, keeping indices consecutive from zero.
  auto emit = [&](char c, SegmentControls k, Point end) { out.push_back(make_segment(c, k, cur, end, out.size())); };
  while (!ts.at_end()) {
    // A letter sets the command; a number instead repeats the previous command with a new group.
    if (is_letter_token(ts.peek())) {
      cmd = ts.peek()[0];
      ts.advance();
    } else if (!cmd) {
      return fail("Path data must begin with a command");
    } else if (cmd == 'Z' || cmd == 'z') {
      return fail(cat("Unexpected number after Z: ", ts.peek()));
    }
    const bool rel = cmd >= 'a' && cmd <= 'z';
    // Lower-case ASCII letters sit 32 above their upper-case ones, so this gives the command's
    // upper-case form.
    const char up = static_cast<char>(rel ? cmd - 32 : cmd);
    auto at = [&](double x, double y) { return rel ? Point{x + cur.x, y + cur.y} : Point{x, y}; };
    double v[7];
    if (up == 'M') {
      cubic = quad = false;
      // Both following tokens are checked for letters first, so M followed directly by a command
      // letter gets the M message rather than a number message.
      if (!ts.has(2) || is_letter_token(ts.peek(0)) || is_letter_token(ts.peek(1)))
        return fail("M command requires x y");
      if (!num("x", v[0]) || !num("y", v[1])) return std::unexpected(error);
      cur = sub = at(v[0], v[1]);
      emit('M', NoControls{}, cur);
      // Further pairs after a moveto are read as lines of the same relativity, so M1 2 3 4 gives
      // an M and an L.
      cmd = rel ? 'l' : 'L';
      continue;
    }
    if (up == 'Z') {
      cubic = quad = false;
      // Closepath emits a segment ending at the subpath start and moves the current point back
      // there.
      emit('Z', NoControls{}, sub);
      cur = sub;
      continue;
    }
    if (std::string_view("LHVCSQTA").find(up) == std::string_view::npos)
      return fail(cat("Unsupported path command: ", std::string_view(&cmd, 1)));
    // Lines and arcs break any reflection chain, so a later S or T starts from cur.
    if (up == 'L' || up == 'H' || up == 'V' || up == 'A') cubic = quad = false;
    // Only whole groups are read while numbers follow; a command letter followed at once by
    // another letter or the end emits nothing here.
    while (ts.has(1) && !is_letter_token(ts.peek())) {
      // Arguments per group: 1 for H and V, 2 for L and T, 6 for C, 7 for A, and 4 for S and Q.
      const int n = std::string_view("HV").find(up) != std::string_view::npos ? 1
                    : up == 'L' || up == 'T'                                  ? 2
                    : up == 'C'                                               ? 6
                    : up == 'A'                                               ? 7
                                                                              : 4;
      // Names only shape the messages; V's single argument is named y.
      const char* names[7] = {"x", "y", "x", "y", "x", "y"};
      if (up == 'V') names[0] = "y";
      if (up == 'A') {
        const char* arc[7] = {"rx", "ry", "x-axis-rotation", "large-arc-flag", "sweep-flag", "x", "y"};
        std::copy(arc, arc + 7, names);
      }
      for (int i = 0; i < n; ++i) {
        // Arc arguments 3 and 4 are read as flags, which lets a token such as 11 give both flags.
        if (!(up == 'A' && (i == 3 || i == 4) ? flag(names[i], v[i]) : num(names[i], v[i])))
          return std::unexpected(error);
      }
      Point end;
      switch (up) {
        case 'L':
          end = at(v[0], v[1]);
          emit('L', NoControls{}, end);
          break;
        case 'H':
          end = {rel ? v[0] + cur.x : v[0], cur.y};
          emit('L', NoControls{}, end);
          break;
        case 'V':
          end = {cur.x, rel ? v[0] + cur.y : v[0]};
          emit('L', NoControls{}, end);
          break;
        case 'C':
        case 'S': {
          // For S the first control mirrors the last c2 about cur: with cur (10,0) and c2 (8,2) it
          // is (12,-2); without a preceding cubic it is cur.
          const Point a = up == 'C' ? at(v[0], v[1]) : cubic ? Point{2 * cur.x - c2.x, 2 * cur.y - c2.y} : cur;
          // k skips C's first control pair, since S has no first control in its arguments.
          const int k = up == 'C' ? 2 : 0;
          c2 = at(v[k], v[k + 1]);
          end = at(v[k + 2], v[k + 3]);
          emit('C', CubicControls{a, c2}, end);
          cubic = true;
          quad = false;
          break;
        }
        case 'Q':
        case 'T': {
          // T mirrors the last quadratic control the same way and stores the result, so a chain of
          // T segments keeps reflecting.
          q = up == 'Q' ? at(v[0], v[1]) : quad ? Point{2 * cur.x - q.x, 2 * cur.y - q.y} : cur;
          const int k = up == 'Q' ? 2 : 0;
          end = at(v[k], v[k + 1]);
          emit('Q', QuadControls{q}, end);
          quad = true;
          cubic = false;
          break;
        }
        default: {
          ArcControls a;
          // Negative radii are kept as their absolute values.
          a.rx = std::fabs(v[0]);
          a.ry = std::fabs(v[1]);
          a.x_axis_rotation = v[2];
          a.large_arc = static_cast<std::int32_t>(v[3]);
          a.sweep = static_cast<std::int32_t>(v[4]);
          end = at(v[5], v[6]);
          emit('A', a, end);
        }
      }
      // The next group's relative numbers are measured from this end.
      cur = end;
    }
  }
  // Reached when letters yielded no groups, as with a lone L.
  if (out.empty()) return fail("Path did not produce any commands");
  return out;
}

// Segments alike to the bit (the model's == takes -0 for 0 and fails on NaN).
bool same_bits(const std::vector<Segment>& a, const std::vector<Segment>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    // The index of the controls variant must match before the controls are compared.
    if (x.command != y.command || x.index != y.index || x.controls.index() != y.controls.index()) return false;
    // memcmp compares raw bits, so -0 and 0 differ and equal NaN bit patterns match.
    if (std::memcmp(&x.start, &y.start, sizeof(Point)) || std::memcmp(&x.end, &y.end, sizeof(Point))) return false;
    if (x.cubic() && std::memcmp(x.cubic(), y.cubic(), sizeof(CubicControls))) return false;
    if (x.quad() && std::memcmp(x.quad(), y.quad(), sizeof(QuadControls))) return false;
    if (auto* r = x.arc()) {
      auto* s = y.arc();
      // Compares rx, ry and x_axis_rotation as three doubles in a row, which relies on them lying
      // next to each other in ArcControls.
      if (r->large_arc != s->large_arc || r->sweep != s->sweep || std::memcmp(&r->rx, &s->rx, 3 * sizeof(double)))
        return false;
    }
  }
  return true;
}

// Random path texts near the path grammar: every command letter in both
// cases, groups cut short or doubled, every separator, plain, long, packed
// and exponent numbers, words, stray signs and points.
std::string random_path_text(std::mt19937_64& rng) {
  // Picks one item uniformly from the list.
  auto pick = [&](std::initializer_list<const char*> items) { return *(items.begin() + rng() % items.size()); };
  auto number = [&]() -> std::string {
    std::string sign = pick({"", "", "-", "+"});
    switch (rng() % 10) {
      case 0: return sign + std::to_string(rng() % 1000) + "." + std::to_string(rng() % 10000);
      case 1: return sign + "." + std::to_string(rng() % 1000);
      case 2: return sign + std::to_string(rng() % 100) + "e" + pick({"", "-", "+"}) + std::to_string(rng() % 400);
      // A full 64-bit value followed by up to three more digits, giving numbers longer than a
      // double holds exactly.
      case 3: return sign + std::to_string(rng()) + std::to_string(rng() % 1000);  // 17 digits and more
      // Fixed odd texts, several of which the number grammar refuses, so refusals are exercised
      // too.
      case 4: return pick({"0", "1", "01", "10", "11", "1.5", "2", "0e1", "1e", "1.", "-", ".", "inf", "nan", "-e5"});
      default: return sign + std::to_string(rng() % 1000);
    }
  };
  // Seven texts in eight begin with a valid moveto; the rest start with whatever letter comes
  // first.
  std::string t = rng() % 8 ? "M1 2" : "";
  for (int k = 0, n = static_cast<int>(rng() % 12); k < n; ++k) {
    // The 22 letters come in case pairs, so c / 2 indexes arity, and B and e share its last entry.
    const std::size_t c = rng() % 22;
    t += "MmLlHhVvCcSsQqTtAaZzBe"[c];
    // Whole groups mostly (the counts of M, L, H, V, C, S, Q, T, A, Z and the
    // letters that are no command), now and then one argument more or less.
    const int arity[11] = {2, 2, 1, 1, 6, 4, 4, 2, 7, 0, 1};
    // Zero, one or two whole groups of arguments for the chosen letter.
    int m = arity[c / 2] * static_cast<int>(rng() % 3);
    // One time in eight a group is cut short or given one extra argument; a count of -1 just
    // writes nothing.
    if (rng() % 8 == 0) m += rng() % 2 ? 1 : -1;
    for (int i = 0; i < m; ++i) {
      // Three separators in four are the usual ones; the rest are tab, newline, form feed, a hash
      // and a no-break space.
      t += rng() % 4 ? pick({" ", ",", "", ", "}) : pick({"\t", "\n", "\f", "#", "\xc2\xa0"});
      t += number();
    }
    t += pick({"", " ", ","});
  }
  return t;
}

// The reader takes plain arguments straight from the text and reads a group
// again by the token stream only where that does not take it; whole paths
// must read as the token stream alone reads them, values, segments and
// messages alike.
TEST(PathDataReader, PlainReadingAgreesWithTheTokenStream) {
  std::mt19937_64 rng(20240611);
  int read = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::string text = random_path_text(rng);
    auto fast = PathDataCore::parse(text);
    auto general = read_by_token_stream(text);
    // Both readers must accept or both refuse the same text.
    ASSERT_EQ(fast.has_value(), general.has_value()) << text;
    if (!fast) {
      // Refusals must carry the same message word for word.
      ASSERT_EQ(fast.error().message, general.error().message) << text;
      continue;
    }
    ASSERT_TRUE(same_bits(fast->segments, *general)) << text;
    ++read;
  }
  EXPECT_GT(read, 40000);  // the texts exercise reading, not only refusals
}

// Collects what the reader hands out.
struct Collect final : SegmentSink {
  // Segments in the order the reader hands them out.
  std::vector<Segment> segments;
  void add(const Segment& s) override { segments.push_back(s); }
};

// The renderers' grammar: what it reads and refuses, and that what it reads
// gives the segments the model grammar gives.
TEST(PathDataReader, RendererGrammar) {
  // Each text is paired with the number of segments it must give; empty and blank texts read as
  // zero segments here.
  const std::pair<const char*, std::size_t> reads[] = {
      {"", 0},
      {" \t\r\n", 0},
      {"M1 2", 1},
      {" m1 2 3 4", 2},
      {"M1,2 3,4", 2},
      {"M1 , 2 ,3 4", 2},
      {"M1-2.5.5.5", 2},
      {"M1 2L3 4Z", 3},
      {"M1 2z m3 4 z", 4},
      {"M1 2 h1e2 v-1E-2", 3},
      {"M0 0 A1 1 0 11 3 4", 2},
      {"M0 0 A1,1,0,1,0,3,4 1 1 0 0 1 5 5", 3},
      {"M0 0 C1 1 2 2 3 3 S4 4 5 5 Q6 6 7 7 T8 8", 5},
  };
  for (const auto& [text, count] : reads) {
    Collect c;
    // The reader returns the number of segments it handed to the sink.
    auto n = read_path_data(text, PathGrammar::renderer, c);
    ASSERT_TRUE(n) << text;
    EXPECT_EQ(*n, count) << text;
    ASSERT_EQ(c.segments.size(), count) << text;
    if (count > 0) {
      // Only compared when segments exist, since the model reader refuses empty text.
      EXPECT_TRUE(same_bits(c.segments, PathDataCore::parse(text)->segments)) << text;
    }
  }
  // Every one of these texts is refused with the same single grammar message.
  for (const char* text : {"L1 2",
                           "1 2",
                           "M",
                           "M1",
                           "M1 2 L",
                           "M1 2 L Z",
                           "M1 2,",
                           "M1,,2",
                           "M,1 2",
                           "M1 2 Z 5",
                           "M1 2 Z,",
                           "M1 2 # L3 4",
                           "M1\f2",
                           "M1 2 C1 2 3 4 5",
                           "M1e400 0",
                           "Minf 0",
                           "M1 e5",
                           "M0 0 A1 1 0 2 0 3 4",
                           "M0 0 A1 1 0 1.5 0 3 4",
                           "M1 2\xc2\xa0L3 4"}) {
    Collect c;
    auto n = read_path_data(text, PathGrammar::renderer, c);
    ASSERT_FALSE(n) << text;
    EXPECT_EQ(n.error().message, "Path data does not follow the grammar renderers read") << text;
  }
  Collect c;
  // A letter that is no command gets the model's unsupported-command message instead of the
  // grammar message.
  EXPECT_EQ(read_path_data("M1 2e", PathGrammar::renderer, c).error().message, "Unsupported path command: e");
  EXPECT_EQ(read_path_data("M1 2 b3", PathGrammar::renderer, c).error().message, "Unsupported path command: b");
}

TEST(PathDataGroups, Subpaths) {
  // The leading L forms a group of its own and each M starts a new one: [L], [M L], [M], [M], four
  // groups.
  auto p = PathDataCore::parse("L1 1 M2 2 L3 3 M4 4 M5 5");
  ASSERT_TRUE(p);
  auto g = subpath_groups(p->segments);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].size(), 1u);
  EXPECT_EQ(g[1].size(), 2u);
  EXPECT_EQ(g[2].size(), 1u);
  // No segments give no groups.
  EXPECT_TRUE(subpath_groups({}).empty());
}

// Returns a NaN point when reading fails, so any comparison against it also fails.
Point map(std::string_view text, Point p) {
  auto m = parse_transform(text);
  EXPECT_TRUE(m.has_value()) << text;
  return m ? m->apply(p) : Point{NAN, NAN};
}

TEST(PathDataTransformList, Lists) {
  EXPECT_EQ(*parse_transform(""), AffineMatrix{});
  EXPECT_EQ(*parse_transform(" ,\t,\n "), AffineMatrix{});
  // The matrix reads as a, b, c, d, e, f with the translation last; a single translate value
  // leaves y at 0.
  EXPECT_EQ(*parse_transform("translate(10)"), (AffineMatrix{1, 0, 0, 1, 10, 0}));
  EXPECT_EQ(*parse_transform("scale(2)"), (AffineMatrix{2, 0, 0, 2, 0, 0}));
  // Values past the second are ignored by scale.
  EXPECT_EQ(*parse_transform("scale(2 3 4)"), (AffineMatrix{2, 0, 0, 3, 0, 0}));
  EXPECT_EQ(*parse_transform("translate(5px, 2)"), (AffineMatrix{1, 0, 0, 1, 5, 2}));
  // A stray number between items stops reading without an error, so only the translate is kept.
  EXPECT_EQ(*parse_transform("translate(5) 7 scale(9)"), (AffineMatrix{1, 0, 0, 1, 5, 0}));
  // A missing closing parenthesis is accepted, as is a space before the opening one.
  EXPECT_EQ(*parse_transform("matrix(1,2,3,4,5,6"), (AffineMatrix{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(*parse_transform("translate (1 2)"), (AffineMatrix{1, 0, 0, 1, 1, 2}));

  // The right-most item acts first: (1,1) scaled to (2,2), then shifted to (12,2).
  Point p = map("translate(10,0) scale(2)", {1, 1});
  EXPECT_EQ(p, (Point{12, 2}));
  // Reversed order: (1,1) shifted to (11,1), then scaled to (22,2).
  p = map("scale(2) translate(10,0)", {1, 1});
  EXPECT_EQ(p, (Point{22, 2}));
  // Rotating about (10,10): the offset (10,0) turns to (0,10), giving (10,20).
  p = map("rotate(90 10 10)", {20, 10});
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 20, 1e-12);
  p = map("rotate(90)", {1, 0});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  // skewX(45) adds tan 45° times y to x, so (0,1) goes to x = 1.
  p = map("skewX(45)", {0, 1});
  EXPECT_NEAR(p.x, 1, 1e-12);
  p = map("skewY(45)", {1, 0});
  EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(PathDataTransformList, Refusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"rotate(90 10)", "rotate() transform requires 1 or 3 values"},
      {"rotate()", "rotate() transform requires 1 or 3 values"},
      {"matrix(1 2 3)", "matrix() transform requires 6 values"},
      {"matrix(1 2 3 4 5 6 7)", "matrix() transform requires 6 values"},
      {"translate()", "translate() transform requires at least 1 value"},
      {"scale(px)", "scale() transform requires at least 1 value"},
      {"skewX(1 2)", "skewX() transform requires 1 value"},
      {"skewY()", "skewY() transform requires 1 value"},
      {"translate 5", "Unsupported transform: translate"},
      {"translate", "Unsupported transform: translate"},
      {"Translate(5)", "Unsupported transform: Translate"},
      {"scale(1) foo(2)", "Unsupported transform: foo"},
  };
  for (const auto& [text, message] : cases) {
    auto m = parse_transform(text);
    ASSERT_FALSE(m.has_value()) << text;
    EXPECT_EQ(m.error().message, message) << text;
  }
}

TEST(PathDataArcToCenter, HalfCircle) {
  // Arguments as used here: large-arc flag, sweep flag, start point, radii, rotation, end point;
  // radius 5 over a chord of 10 is an exact half circle centred at (5,0), starting at angle π.
  auto c = arc_to_center(0, 1, 0, 0, 5, 5, 0, 10, 0);
  ASSERT_TRUE(c.has_value());
  EXPECT_NEAR(c->cx, 5, 1e-12);
  EXPECT_NEAR(c->cy, 0, 1e-12);
  EXPECT_NEAR(c->rx, 5, 1e-12);
  EXPECT_NEAR(c->theta1, M_PI, 1e-12);
  EXPECT_NEAR(c->dtheta, M_PI, 1e-12);
  // radii too small for the ends are scaled up; sweep 0 turns the other way
  auto small = arc_to_center(0, 0, 0, 0, 1, 1, 0, 10, 0);
  ASSERT_TRUE(small.has_value());
  EXPECT_NEAR(small->rx, 5, 1e-12);
  EXPECT_NEAR(small->ry, 5, 1e-12);
  EXPECT_NEAR(small->dtheta, -M_PI, 1e-12);
  // the large arc of two equal circles takes the far centre
  auto large = arc_to_center(1, 1, 0, 0, 10, 10, 0, 10, 0);
  auto near = arc_to_center(0, 1, 0, 0, 10, 10, 0, 10, 0);
  ASSERT_TRUE(large && near);
  EXPECT_NEAR(large->cy, -near->cy, 1e-12);
  EXPECT_GT(std::fabs(large->dtheta), M_PI);
  EXPECT_LT(std::fabs(near->dtheta), M_PI);
}

TEST(PathDataArcToCenter, Degenerate) {
  // Zero rx, zero ry, and ends only 1e-10 apart all count as degenerate.
  for (auto r : {arc_to_center(0, 1, 0, 0, 0, 5, 0, 10, 0), arc_to_center(0, 1, 0, 0, 5, 0, 0, 10, 0),
                 arc_to_center(0, 1, 3, 4, 5, 5, 0, 3 + 1e-10, 4)}) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "Degenerate arc cannot be center-parameterized");
  }
}

TEST(PathDataArcCubics, PiecesAndRefusal) {
  Segment arc;
  arc.command = 'A';
  // Large-arc 0, sweep 1, radii 5 and rotation 0, from the default start (0,0) to (10,0): a half
  // circle.
  arc.controls = ArcControls{0, 1, 5, 5, 0};
  arc.end = {10, 0};
  arc.index = 3;
  auto pieces = arc_to_cubic_segments(arc);
  ASSERT_TRUE(pieces.has_value());
  // The half circle is cut into two cubics meeting at (5,-5).
  ASSERT_EQ(pieces->size(), 2u);
  EXPECT_EQ((*pieces)[0].start, (Point{0, 0}));
  EXPECT_NEAR((*pieces)[0].end.x, 5, 1e-12);
  EXPECT_NEAR((*pieces)[0].end.y, -5, 1e-12);
  EXPECT_EQ((*pieces)[1].start, (*pieces)[0].end);
  EXPECT_EQ((*pieces)[1].end, (Point{10, 0}));
  // Each piece keeps the arc's index rather than being renumbered.
  EXPECT_EQ((*pieces)[1].index, 3u);

  Segment line;
  line.command = 'L';
  auto refused = arc_to_cubic_segments(line);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "arc_to_cubic_segments requires an A segment");
}

TEST(PathDataTransform, UnsupportedSegmentLeavesPathUnchanged) {
  auto path = PathDataCore::parse("M0 0 L1 1 C1 2 3 4 5 6");
  ASSERT_TRUE(path.has_value());
  path->segments[2].controls = QuadControls{{1, 1}};  // a C without cubic controls
  const auto before = path->segments;
  auto r = transform(*path, AffineMatrix{1, 0, 0, 1, 5, 5});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Unsupported segment for transform: C");
  // A refused transform leaves every segment as it was, including the ones before the bad one.
  EXPECT_EQ(path->segments, before);
}

// Paths without arcs are mapped in place; with one the list is rebuilt. Both
// agree with mapping segment by segment.
TEST(PathDataTransform, InPlaceAgreesWithSegmentBySegment) {
  const AffineMatrix m{0.5, 1.25, -2, 0.75, 3, -4};
  for (std::string_view d : {"M1 2 L3 4 H7 V-2 C1 2 3 4 5 6 S8 9 10 11 Q1 1 2 3 T5 5 Z m1 1 l2 2 z",
                             "M0 0 L10 0 A5 5 0 0 1 20 0 C1 2 3 4 5 6 Z", "M-0 -0 L-0 5 Z"}) {
    auto path = PathDataCore::parse(d);
    ASSERT_TRUE(path.has_value()) << d;
    std::vector<Segment> expected;
    for (const Segment& s : path->segments) ASSERT_TRUE(append_transformed(expected, s, m).has_value());
    // Pieces built one by one need fresh starts and indices before they can be compared.
    recompute_and_renumber(expected);
    std::vector<Segment> segments = path->segments;
    ASSERT_TRUE(transform_segments(segments, m).has_value()) << d;
    EXPECT_EQ(segments, expected) << d;
  }
}

}  // namespace

// The printer writes a segment's numbers itself where they take its inline
// path (counts below 16, scaled values below 2^52), with useRelativeAbsolute
// both forms at once; it must write exactly what the number printer gives
// for each form, and pick the shorter one (the absolute one on a tie).
TEST(PathDataPrinter, LargeCountsTakeRoomForTheExactDigitsOnly) {
  // At the largest count a number is written into room for its exact digits
  // (at most 1074 after the point), not for 65535 digits that would be
  // trimmed as zeros: a number and a command of six stay within that room.
  std::string one;
  // The smallest subnormal needs 1074 digits after the point, so the text is 0 and a point plus
  // 1074 digits, 1076 in all.
  append_number(one, 5e-324, 65535, false);
  EXPECT_EQ(one.size(), 1076u);
  // Capacity below 2048 shows the buffer was sized for the exact digits, not for all 65535
  // requested.
  EXPECT_LT(one.capacity(), 2048u);
  const double six[6] = {5e-324, 0.1, -1.0 / 3, 1e300, -2.2250738585072014e-308, 7.5};
  // Six numbers and a command letter stay within six such rooms.
  EXPECT_LT(command_text('C', six, 65535, false).capacity(), 6 * 2048u);
}

TEST(PathDataPrinter, ShortestFormAgreesWithPrintingBoth) {
  std::mt19937_64 rng(20261216);
  auto number = [&]() -> double {
    switch (rng() % 7) {
      // Minus zero and a tiny negative value that may round to minus zero both come up.
      case 6: return rng() % 2 ? -0.0 : -1e-300;
      case 0: return static_cast<double>(static_cast<int>(rng() % 2001) - 1000);
      case 1: return (static_cast<double>(rng() % 2000001) - 1000000) / 1000.0;
      case 2: return (static_cast<double>(rng() % 20001) - 10000) * 1e-7;
      case 3: return (static_cast<double>(rng() % 2001) - 1000) * 1e14;  // past the inline printer
      case 4: return std::ldexp(static_cast<double>(rng() % 1000000), -static_cast<int>(rng() % 30));
      default: return (static_cast<double>(rng() % 200001) - 100000) / 100.0 + 0.005;
    }
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<Segment> segs;
    Point cur{number(), number()};
    segs.push_back(make_segment('M', NoControls{}, {}, cur));
    // Some paths longer than the printer's run of segments after one room check.
    const int n = round % 50 == 0 ? 4000 + static_cast<int>(rng() % 5000) : 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < n; ++i) {
      Point end{number(), number()};
      // Matching y or x with the current point lets horizontal and vertical forms arise when lines
      // are enabled.
      if (rng() % 4 == 0) end.y = cur.y;
      if (rng() % 5 == 0) end.x = cur.x;
      switch (rng() % 6) {
        case 0: segs.push_back(make_segment('L', NoControls{}, cur, end)); break;
        case 1:
          segs.push_back(make_segment('C', CubicControls{{number(), number()}, {number(), number()}}, cur, end));
          break;
        case 2: segs.push_back(make_segment('Q', QuadControls{{number(), number()}}, cur, end)); break;
        case 3: {
          ArcControls a;
          a.large_arc = static_cast<std::int32_t>(rng() % 2);
          a.sweep = static_cast<std::int32_t>(rng() % 2);
          a.rx = std::fabs(number());
          a.ry = std::fabs(number());
          a.x_axis_rotation = number();
          segs.push_back(make_segment('A', a, cur, end));
          break;
        }
        // Z is given the end of the first segment; the starts are set again afterwards.
        case 4: segs.push_back(make_segment('Z', NoControls{}, cur, segs.front().end)); break;
        default: segs.push_back(make_segment('M', NoControls{}, cur, end)); break;
      }
      cur = segs.back().end;
    }
    // Random ends leave starts stale, so they are recomputed before printing.
    recompute_starts_in_place(segs);
    const std::uint64_t decimals = rng() % 18;
    const bool minify = rng() % 3 != 0;
    PathFlags options;
    options.shortest = true;
    options.lines = rng() % 2 == 0;
    options.shorthands = rng() % 2 == 0;
    // Both forms printed in full, the shorter kept; and each form alone.
    std::string want, want_abs, want_rel;
    // Texts are joined with a space only when not minified, and empty texts add nothing, not even
    // a separator.
    auto put = [minify](std::string& out, const std::string& text) {
      if (text.empty()) return;
      if (!minify && !out.empty()) out += ' ';
      out += text;
    };
    PrintState st;
    // Both forms are printed from the same state, which is advanced only after both, so each sees
    // the previous segment.
    for (const Segment& s : segs) {
      const std::string abs = segment_to_text(s, decimals, minify, false, options, st);
      const std::string rel = segment_to_text(s, decimals, minify, true, options, st);
      // On equal length the absolute form is kept.
      put(want, rel.size() < abs.size() ? rel : abs);
      put(want_abs, abs);
      put(want_rel, rel);
      const CubicControls* c = s.cubic();
      const QuadControls* q = s.quad();
      // The state tracks what S and T shorthands need: whether the last segment was cubic or
      // quadratic and its last control.
      st.prev_cubic = c != nullptr;
      st.prev_quad = q != nullptr;
      if (c) st.last_c2 = c->c2;
      if (q) st.last_q = q->c;
      if (s.command == 'M') st.current = st.subpath_start = s.end;
      else if (s.command == 'Z') st.current = st.subpath_start;
      else st.current = s.end;
    }
    // The whole-path printer in shortest mode must match picking per segment.
    EXPECT_EQ(serialize_path(segs, decimals, minify, false, options), want) << "round " << round;
    // Feeding the streaming printer one segment at a time must give the same text.
    PathPrinter printer(decimals, minify, false, options);
    for (const Segment& s : segs) printer.add(s);
    EXPECT_EQ(printer.take(), want) << "round " << round;
    // With shortest off, the fourth argument alone decides between all-absolute and all-relative
    // output.
    options.shortest = false;
    EXPECT_EQ(serialize_path(segs, decimals, minify, false, options), want_abs) << "round " << round;
    EXPECT_EQ(serialize_path(segs, decimals, minify, true, options), want_rel) << "round " << round;
  }
}
