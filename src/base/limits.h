// Every bound the system puts on its work, in one place.
//
// Input can ask for any amount of memory or time: a PNG header names its
// size, a document nests as deep as it likes, a path holds as many curves as
// its text allows. Each bound below says what it protects (memory or time)
// and what is refused or cut when it is reached. A bound never changes an
// answer: past it a call fails with its message, or (where a plugin cannot
// fail) leaves the input as it was. Each names the tests that reach it
// ("Reached by"): they fail on a build without the bound. The thresholds in
// the last section choose a method or the room set aside, and bound nothing;
// where the other method or room would cost time or memory without end, they
// name the tests that show it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lirk::limits {

// ---- Number text and JSON ---------------------------------------------------

// Input: the largest count of decimals a caller accepts; larger counts are
// refused with check_decimals ("{what} must be at most 65535, got {n}"), and
// fmt_number treats them as this count. It bounds no work by itself: the
// printer writes no more than kMaxExactFractionDigits digits whatever the
// count. Reached by: tests/test_path_limits.py "path printed with decimals
// one past the limit"; tests/test_module.py
// test_decimals_above_printer_limit_are_refused.
inline constexpr std::uint64_t kMaxDecimals = 65535;

// Memory and time: every 64-bit float has at most this many digits after the
// point, so the printer writes at most this many fraction digits whatever the
// count (the rest would be zeros, trimmed): one number's text, and the
// work of printing it, stay within 330 bytes plus this many. Reached by:
// cpptests/test_pathdata.cpp PathDataPrinter.LargeCountsTakeRoomForTheExactDigitsOnly.
inline constexpr std::uint64_t kMaxExactFractionDigits = 1074;

// Stack and memory: JSON nesting deeper than this is refused by the reader
// ("recursion limit exceeded"). A value's copy and destruction recurse
// through its nesting, and its pretty text indents each line by twice its
// depth. Reached by: tests/test_path_limits.py "optimizer options nested
// twenty million deep" (and the image and centerline readers),
// test_json_nesting_ends_past_128_levels; cpptests/test_json.cpp
// JsonParse.DepthLimit.
inline constexpr int kMaxJsonDepth = 128;

// ---- Files -------------------------------------------------------------------

// Memory: text inputs longer than this are not read ("Input file is too
// large"): a device such as /dev/zero, or a pipe fed without end, would
// otherwise fill the memory. At most one byte past it is read, or held.
// Reached by: tests/test_cli_limits.py test_text_input_beyond_the_limit,
// test_endless_input_is_cut_off[opt, info, validate],
// test_endless_text_input_takes_little_more_than_the_limit;
// tests/test_reports_info.py test_endless_stream_is_cut_off_at_the_text_limit.
inline constexpr std::uint64_t kMaxTextFile = std::uint64_t{1} << 30;

// Time: a write follows at most this many symbolic links to find the file
// it replaces; one more fails with the system's text of ELOOP. Reached by:
// tests/test_cli_limits.py test_links_are_followed_forty_deep.
inline constexpr int kMaxLinkHops = 40;

// Memory: the text of one symbolic link is read into a buffer that doubles
// until it holds the text; one that still does not fit once the buffer is
// past this many bytes fails with the system's text of ENAMETOOLONG. The
// kernel gives at most a page of link text, which the first buffer holds, so
// only a link read through a replaced readlink reaches it:
// cpptests/test_io_readlink.cpp IoLinkText.EndsPastItsBound.
inline constexpr std::size_t kMaxLinkText = std::size_t{1} << 20;

// ---- Path data and measuring ---------------------------------------------------

// Time and stack: the quadrature bisects an interval at most this deep
// whatever its estimate says; its own floors end it long before on any curve
// (26 levels at most over 300000 random curves and near-cusps and 4000 built
// near-cusps, at tolerances from 1 to 1e-9), so no input reaches it: it
// guards against a floor that fails.
inline constexpr int kMaxQuadratureDepth = 60;

// Time: one measuring call may do this many pieces of work (a halving split
// or a quadrature interval each) per segment. A curve takes at most
// kHalvingSplits splits and then, at most, its quadrature, which has ended
// within 200 intervals on every curve tried (near-cusps, huge coordinates,
// small curves far from the origin, all at the finest tolerance): the most
// any of 200000 such curves took is 4153 (4096 splits, 57 intervals), so no
// input reaches it. A call that reached it would fail with "Path is too
// complex to measure at this tolerance" rather than return a figure outside
// the tolerance; cpptests/test_measure.cpp MeasureLength.WorkBound reaches
// that refusal with a smaller allowance.
inline constexpr std::uint64_t kLengthWorkPerSegment = 8192;

// Time: the point at a length measures the segment that holds the point this
// many times more (its whole length at the finer tolerance once, and each of
// the 32 bisection rounds once); each measure has the work of one segment.
// Reached by: tests/test_measure.py test_point_at_length_on_curves (one wide
// loop, which fails as too complex without these measures).
inline constexpr std::uint64_t kPointSearchMeasures = 33;

// ---- Documents: tree, reader and writer ----------------------------------------

// Memory: the parser kept for the thread's next document (one per thread:
// making one costs more than reading a small icon, and keeping it saves 1.9%
// of the default preset's instructions over half of Tango) is kept only
// after documents shorter than this; after a longer one it is freed, so that
// what its tables grew to is not held on to. Reached by:
// tests/test_document_limits.py
// test_what_a_thread_keeps_after_a_large_document_stays_small[reader of 10 MB].
inline constexpr std::size_t kKeepParserBelow = std::size_t{1} << 20;

// Memory and time: the most indentation bytes that pretty writing adds to one
// document (deep trees would otherwise grow the text quadratically); beyond
// it the writer fails with its message. Reached by: tests/test_document_limits.py
// "pretty indentation one level past", "pretty indentation of 100000 levels".
inline constexpr std::uint64_t kMaxIndentBytes = std::uint64_t{1} << 26;

// ---- Style sheets ---------------------------------------------------------------

// Time: reading the text of every style element costs one unit per node
// passed and per text byte; a reader of style sheets may spend one pass over
// the tree plus this margin. Style elements nested in style elements would
// otherwise have their text read again for each one around them; past it the
// sheets count as unreadable (a plugin then assumes they may say anything,
// or leaves the document as it was). Reached by: tests/test_document_limits.py
// "{plugin} beyond the style reading budget" (each plugin that reads sheets),
// "the default preset beyond the style reading budget", "removeUnsafeLinks
// beyond the style reading budget", "info report beyond the style reading
// budget".
inline constexpr std::size_t kStyleRereadCost = std::size_t{1} << 22;

// Time and memory: the most that inlining a document's style sheets may
// add, counted as one unit per rule applied to an element plus the bytes of
// the rule's declarations. A small sheet of universal rules over many
// elements would otherwise multiply; past it the document is left as it was
// (style elements included). Reached by: tests/test_document_limits.py
// "inlined declarations beyond the work bound" (and with style elements
// removed); tests/test_plugins_styles.py
// test_inlining_that_would_grow_the_document_without_bound_is_left_out.
inline constexpr std::size_t kMaxInlineWork = std::size_t{1} << 24;

// Memory: the most property tests one walk of the cascade asks about: each
// is one bit of a 32-bit word, and the walk keeps its values in arrays of
// this size. No input reaches it: a table of more tests does not compile
// (static_assert in svg/css/cascade.h; the largest table has 16).
inline constexpr std::size_t kMostPropertyTests = 32;

// ---- Optimizer and plugins -------------------------------------------------------

// Memory and time: the largest indent of pretty output, in spaces per level;
// a larger one fails with "--lirk-indent must be at most 1024, got {}".
// Reached by: tests/test_document_limits.py "indent beyond 1024";
// tests/test_opt_options.py test_limits_before_any_work.
inline constexpr std::uint64_t kMaxIndent = 1024;

// Time: multipass runs the plugins over a document at most this many times
// in all; it stops sooner once a pass does not shorten the text. Reached by:
// tests/test_document_limits.py "multipass over gradients that go one a
// pass"; tests/test_opt_driver.py test_multipass_stops_after_ten_passes.
inline constexpr int kMaxOptimizePasses = 10;

// Memory: cleanupIds' search by sorting keeps one entry for each "#" that may
// name an id, in at most a quarter of the bytes of the searched texts plus
// 64 KiB of entries; past it the automaton decides. Reached by:
// tests/test_document_limits.py "cleanupIds on a text of #g", "the default
// preset on a text of #g".
constexpr std::size_t id_sort_room(std::size_t text_bytes) { return text_bytes / 4 + 65536; }

// Time: the bytes those entries hold (each the text after its "#", cut to
// the longest id), which the sort compares: at most four times the searched
// texts plus 64 Ki; past it the automaton decides. Reached by:
// tests/test_document_limits.py "cleanupIds on a long id and # followed by
// its first bytes".
constexpr std::size_t id_sort_bytes(std::size_t text_bytes) { return 4 * text_bytes + 65536; }

// ---- Raster tracing ---------------------------------------------------------------

// Memory: PNG files larger than this are not read ("PNG file is too large"):
// a regular file by its stated size, before any byte is read; a pipe or
// device (or a file that grows while it is read) once one byte past it has
// come, so that /dev/zero takes no more than this. Reached by:
// tests/test_trace_limits.py "PNG file beyond 1 GiB, trace_png", "PNG file
// beyond 1 GiB, trace_image_zorvane" (a sparse file);
// tests/test_trace_png.py test_endless_stream_is_cut_off_at_the_file_limit;
// tests/test_cli_limits.py test_endless_input_is_cut_off[trace, trace2].
inline constexpr std::uint64_t kMaxPngFile = std::uint64_t{1} << 30;

// Memory: images with more pixels than this are refused ("PNG image is too
// large") before any pixel is made; a file of 65 kB holds 2^26 pixels, which
// take 256 MiB. Reached by: tests/test_trace_limits.py "PNG one row past the
// pixel limit" (no rows given), "PNG one row past the pixel limit, every row
// given".
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 26;

// Time: image data whose rows (filter bytes included) would need more
// inflated bytes than this is refused ("PNG image is too large"). An image of
// at least one pixel a row within kMaxPngPixels stays within it (four bytes a
// pixel and a filter byte a row at most), so only rows of no pixels reach it:
// 2^32 - 1 of them, a filter byte each in a file of 4 MB, took 10 s to
// inflate without it. Reached by: tests/test_trace_limits.py "PNG of no
// pixels a row, one row past the inflated bound".
inline constexpr std::uint64_t kMaxPngInflated = 5 * kMaxPngPixels;

// Time: a zlib stream that goes on for more than this many inflated bytes
// after the last row is refused ("PNG image is too large") rather than
// inflated to its end (a file within kMaxPngFile could hold a terabyte).
// Reached by: tests/test_trace_limits.py "PNG stream going on past its rows".
inline constexpr std::uint64_t kMaxPngTrailing = std::uint64_t{1} << 28;

// Memory: the lattice of an image whose pixel corners number more than this
// is not traced ("Image is too large to trace"): lattice points are kept in
// 32 bits. No test reaches it: a PNG image within kMaxPngPixels has at most
// 2^27 + 2 corners, and image JSON passes it only with 2^31 pixels (over
// 20 GB of text, 8 GiB of pixels).
inline constexpr std::uint64_t kMaxLatticePoints = std::uint64_t{1} << 32;

// Memory and time: kept components (at least min_area pixels) one trace
// writes at most ("Too many components to trace"): a small file can hold
// millions of them. Reached by: tests/test_trace_limits.py "checkerboard of
// 1449, trace of one-pixel components" (the first square past it),
// "checkerboard of 4096, trace of one-pixel components".
inline constexpr std::uint64_t kMaxTracedComponents = std::uint64_t{1} << 21;

// Memory: the components a components report holds at most ("Too many
// components for the components report"): each costs about 1.5 KB until it
// is printed, so this keeps a report under half a gigabyte. They are counted
// before any is built. Reached by: tests/test_trace_limits.py "checkerboard
// of 513, components of one pixel" (the first square past it), "checkerboard
// of 1024, components of one pixel", "checkerboard of 4096, components of one
// pixel".
inline constexpr std::uint64_t kMaxComponentReports = std::uint64_t{1} << 18;

// ---- Centerlines ---------------------------------------------------------------------

// Time and memory: an outline's curve segment gives at most this many sample
// points, and an arc at most kMaxArcSamples, whatever curve_samples asks.
// Reached by: tests/test_centerline_limits.py "samples of a curve a trillion
// units long", "samples of an arc a trillion units long",
// test_samples_stop_at_their_cap.
inline constexpr std::uint64_t kMaxCurveSamples = 160;
inline constexpr std::uint64_t kMaxArcSamples = 240;

// Memory and time: the largest raster grid (width times height) a path is
// drawn on; a larger frame fails with "Raster grid of {} x {} pixels exceeds
// the limit of {} pixels" before anything is allocated for it. Grid indices
// then fit in 32 bits. Reached by: tests/test_centerline_limits.py "grid one
// column past", "grid one pixel wide past", "grid of a million times the
// outline"; tests/test_centerline_pipeline.py
// test_huge_grids_are_refused_before_allocating.
inline constexpr std::uint64_t kMaxRasterPixels = std::uint64_t(1) << 24;

// Time: the pixels the grids of one document's paths hold together (each
// path has its own grid). A pixel costs some 60 ns on a plain shape and up to
// about 200 ns where the skeleton branches every few pixels, so a full-size
// grid takes one to four seconds. Any document may take one full-size grid,
// as one path may; beyond it a document pays with its text,
// kDocumentRasterPixelsPerByte a byte, up to kMaxDocumentRasterPixels (eight
// full-size grids, or about fifty at the default max_size). Real icon sets
// need under a thousand pixels a byte, while thirty bytes of path element can
// ask for a default-size grid of over two million. Past the budget the
// document fails with "Raster grids of {} pixels in all exceed the limit of
// {} pixels per document" before any grid is made. Reached by:
// tests/test_centerline_limits.py "grids of a small document" (the budget of
// its bytes), "grids of a large document" (the most of any document);
// tests/test_centerline_pipeline.py test_document_grids_share_one_budget.
inline constexpr std::uint64_t kDocumentRasterPixelsPerByte = 1024;
inline constexpr std::uint64_t kMaxDocumentRasterPixels = 8 * kMaxRasterPixels;
constexpr std::uint64_t document_raster_budget(std::uint64_t text_bytes) {
  const std::uint64_t most_bytes = (kMaxDocumentRasterPixels - kMaxRasterPixels) / kDocumentRasterPixelsPerByte;
  return text_bytes >= most_bytes ? kMaxDocumentRasterPixels
                                  : kMaxRasterPixels + text_bytes * kDocumentRasterPixelsPerByte;
}

// Time: gap bridging joins at most this many pairs of skeleton ends. Reached
// by: cpptests/test_centerline.cpp CenterlineBridge.RoundLimit.
inline constexpr int kMaxGapBridges = 128;

// Time: the point distances the simplification of one pipeline run may
// compute over chains of `points` pixels in all, far above what balanced
// splitting needs (about n log n). Ramer-Douglas-Peucker is quadratic on
// chains whose farthest point keeps falling next to an end; past the budget
// the run fails with "Centerline simplification exceeds its work limit".
// Reached by: tests/test_centerline_limits.py "simplification of 48 zigzags".
constexpr std::uint64_t simplify_budget(std::uint64_t points) { return (std::uint64_t{1} << 27) + 64 * points; }

// ---- Command line and Python module ---------------------------------------------------

// Memory: a Python sequence states its own length and may promise more items
// than it has, so a list read from one sets aside room for at most this many
// items ahead; it grows as they are read. Reached by: tests/test_module.py
// test_sequence_length_is_not_trusted_for_room (a sequence that claims 2^62
// items).
inline constexpr std::size_t kSequenceReserveItems = 4096;

// ---- Tuning: choices of method and room, not bounds; past them the answer is the same

// Room: the first read of a file takes a buffer of its stated size plus one
// byte, at most this big; a sparse or growing file still reads whole, in
// more steps. Text reads are refused past kMaxTextFile and PNG files past
// kMaxPngFile from their stated size before this matters.
inline constexpr std::size_t kReadHintCap = std::size_t{1} << 30;

// Room: the path parse sets aside one segment per 8 bytes of text before it
// reads, and at most this many (352 MiB of segments, untouched until
// written); a path with more grows its list as it reads them. A text of
// separators alone thus reserves no more than that.
inline constexpr std::size_t kParseReserveSegments = std::size_t(1) << 22;

// Method: the halving rule of a curve's length (each piece measured as the
// mean of chord and control polygon, or split in two) splits at most this
// deep; a curve with a piece that would go deeper is measured by quadrature
// instead, within the same tolerance, so that the rule recurses at most 16
// deep. Without it 59 of the corpus figures differ at 1e-9, none at 1e-3 or
// the default.
inline constexpr int kMaxHalvingDepth = 15;

// Method: the splits the halving rule may make on one curve; a curve that
// needs more is measured by quadrature. The curves of the icon sets take at
// most 277 splits at 0.01 (801 at 0.001), loops across a 1000-unit square
// 660 (2040 at 0.001). The full allowance serves calls at the default
// tolerance, kHalvingFullTolerance, or a coarser one: their figures are the
// halving rule's, which callers compare. A finer tolerance gets
// kHalvingSplitsFine: the splits the rule needs grow as the inverse square
// root of the tolerance, while quadrature reaches any tolerance in a few
// dozen intervals, so a curve that the rule does not end at once goes to
// quadrature (3000 wide loops at 1e-5: 11.7M pieces of work with the full
// allowance, 0.22M with this one, against 0.67M at the default; the Adwaita,
// Tango and Breeze paths keep 93% of their figures at 1e-3).
inline constexpr std::uint64_t kHalvingSplits = 4096;
inline constexpr std::uint64_t kHalvingSplitsFine = 64;
inline constexpr double kHalvingFullTolerance = 0.01;

// Method: an arc is turned into cubics from its centre, as the arc notes of
// SVG write it, while its larger radius is at most this many times its
// chord; past it from its chord (pathdata/transform.cpp, the same cubics in
// exact arithmetic). From the centre each point is the difference of two
// numbers as large as the radius: at this ratio the pieces carry errors of
// about 1e-10 of the chord, at 1e16 they are off by the chord itself. No arc
// of the icon sets comes near it (the largest ratio there is 1.2e4), so their
// figures stay the centre form's. Held by: tests/test_geometry_edit.py
// test_arcs_with_radii_far_beyond_their_chord.
inline constexpr double kArcCentreFormReach = 1e6;

// Method: inlining works out an element's cascade in a flat list, where each
// declaration put scans those before it (quadratic in their count), only up
// to this many declarations (the matched rules' and the element's own); more
// take a map, whose lookups stay logarithmic. The flat list takes 0.2% fewer
// instructions than the map alone in one pass of the default preset over
// Adwaita with a quarter of Breeze (callgrind; no gain over half of Tango).
inline constexpr std::size_t kMostFlat = 48;

// Method: mergeStyles lists the first this many declarations of a style, on
// the stack, and puts them in name order by insertion (quadratic in their
// count); a style with more takes the map of them all, which gives the same
// text. At most 256: their order is kept in bytes. Reached by:
// tests/test_document_limits.py "mergeStyles on a million declarations in
// reverse order" (past its timeout with all of them listed).
inline constexpr std::size_t kMostListedDeclarations = 48;
static_assert(kMostListedDeclarations <= 256);

// Method: the writer lists the distinct prefixes of one tag's attribute
// names, each looked up once, in a list that every prefixed name searches
// (quadratic in their count), only up to this many; a tag with more has all
// its prefixed names compared by namespace and local name, sorted, which
// finds the same faults. The list takes 1.4% fewer instructions of
// optimize_svg with the preset none over Tango and a quarter of Breeze than
// the comparison for every tag with a prefixed name (callgrind, one pass;
// the default preset, which removes editors' attributes, writes too few of
// them to tell), and a list of two as few as this one. Reached by:
// tests/test_svg_tree.py test_many_prefixes_in_one_tag (200000 prefixes in
// one tag: past its timeout with all of them listed).
inline constexpr std::size_t kMostListedPrefixes = 8;

// Method: the writer holds each attribute name of a tag (its declarations
// included) against those before it, for a name written twice or two names
// that are one attribute to the reader (quadratic in their count, though
// binned by a key for the first), only up to this many names; a tag with
// more has its names sorted with their places, which finds the same fault
// and names the same attributes. The comparison of a few takes 3.1% fewer
// instructions of optimize_svg with the preset none over Tango and a quarter
// of Breeze than sorting the names of every tag of two or more (1.0% with
// the default preset; callgrind, one pass). Up to 8 names the preset none
// takes 1.3% more instructions, up to 32 or 64 0.25% fewer, too little to
// move it. Reached by: tests/test_svg_tree.py
// test_a_repeated_name_is_named_alike_among_many (the same two repeats
// among a few names and among twenty more); cpptests/test_svg_xml.cpp
// XmlWriter.RepeatedNamesAreReportedAlikeWhateverTheTagHolds.
inline constexpr std::size_t kMostPairedNames = 16;

// Method: a search for a text in any case (lower_find: "url(" in values,
// names in style sheets) looks for the first byte of a letter in both cases
// this many bytes at a time, so that each byte of the other case before a
// match is not followed by a search through the rest of the text. Finding
// the first byte with memchr takes 0.4% fewer instructions of the default
// preset over Tango and a quarter of Breeze than a byte-by-byte search
// (callgrind). Reached by: tests/test_document_limits.py "prefixIds on a
// value of ten million U" (past its timeout with the rest searched each
// time).
inline constexpr std::size_t kFoldedSearchWindow = 64;

// Method: the XML reader and zlib count their input in int and in 32-bit
// units; a longer input is fed to them in pieces of this many bytes, which
// gives the same answer as any other size that fits. Only a document of more
// than a gigabyte is fed in more than one piece (a PNG stream never is: its
// file is refused past kMaxPngFile).
inline constexpr std::size_t kFeedPiece = std::size_t{1} << 30;

// Room: the path printer sets aside room for this many segments (135 bytes
// each) at a time beyond the text it has written, and grows the text as it
// writes them: a path of a million segments takes 5 MB of text where room
// for all of them at once would be 135 MB. Reached by:
// tests/test_path_limits.py "PathData of a million segments printed"
// (MemoryError with room for all at once).
inline constexpr std::size_t kPrintChunkSegments = 4096;

// Room: deflate data expands at most about 1032 times (a 258-byte match in
// two bits), so the compressed size bounds the rows a stream can hold; the
// PNG decoder reserves pixels for no more rows than that (and grows them
// should a stream hold more), not for the rows that the header names.
// Reached by: tests/test_trace_limits.py "PNG at the pixel limit with one
// row", "PNG of one row of 2^26 pixels, colour type {0, 6}, {trace_png,
// trace_image_zorvane}" (four cases; MemoryError with the rows the header
// names reserved: 256 MiB for a file of 97 bytes).
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Room: the PNG decoder's window of inflated bytes starts at this size and
// doubles as it fills, up to four rows (never past the bytes of all rows), so
// a header that names long rows takes room only as their bytes come. Reached
// by: tests/test_trace_limits.py "PNG of one row of 2^26 pixels, colour type
// {0, 6}, {trace_png, trace_image_zorvane}" (four cases; MemoryError with a
// window of four rows from the start: 64 or 256 MiB).
inline constexpr std::uint64_t kPngFirstWindow = std::uint64_t{1} << 18;

// Method: the nearest colour of a list (a palette, or the colours kept in
// mode palette) is found by a pass over the list for lists of up to this
// many, and through a grid of colour cells for longer ones; both give the
// same answer. Reached by: tests/test_trace_limits.py "palette of 16384
// colours over 2^22 colours" (a pass for each colour, 2^36 distances, runs
// past its timeout).
inline constexpr std::size_t kPlainNearestColors = 64;

}  // namespace lirk::limits
