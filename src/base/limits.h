// Every bound the system puts on its work, in one place.
//
// Input can ask for any amount of memory or time: a PNG header names its
// size, a document nests as deep as it likes, a path holds as many curves as
// its text allows. Each bound below says what it protects (memory or time)
// and what is refused or cut when it is reached. A bound never changes an
// answer: past it a call fails with its message, or (where a plugin cannot
// fail) leaves the input as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lirk::limits {

// ---- Number text and JSON ---------------------------------------------------

// ---- Files -------------------------------------------------------------------

// ---- Path data and measuring ---------------------------------------------------

// ---- Documents: tree, reader and writer ----------------------------------------

// Memory: the parser kept for the thread's next document (one per thread,
// since making one costs more than reading a small icon) is kept only after
// documents shorter than this; after a longer one it is freed, so that what
// its tables grew to is not held on to.
inline constexpr std::size_t kKeepParserBelow = std::size_t{1} << 20;

// Memory and time: the most indentation bytes that pretty writing adds to one
// document (deep trees would otherwise grow the text quadratically); beyond
// it the writer fails with its message.
inline constexpr std::uint64_t kMaxIndentBytes = std::uint64_t{1} << 26;

// ---- Style sheets ---------------------------------------------------------------

// Time: reading the text of every style element costs one unit per node
// passed and per text byte; a reader of style sheets may spend one pass over
// the tree plus this margin. Style elements nested in style elements would
// otherwise have their text read again for each one around them; past it the
// sheets count as unreadable (a plugin then assumes they may say anything,
// or leaves the document as it was).
inline constexpr std::size_t kStyleRereadCost = std::size_t{1} << 22;

// Time and memory: the most that inlining a document's style sheets may
// add, counted as one unit per rule applied to an element plus the bytes of
// the rule's declarations. A small sheet of universal rules over many
// elements would otherwise multiply; past it the document is left as it was
// (style elements included).
inline constexpr std::size_t kMaxInlineWork = std::size_t{1} << 24;

// ---- Optimizer and plugins -------------------------------------------------------

// ---- Raster tracing ---------------------------------------------------------------

// ---- Centerlines ---------------------------------------------------------------------

// ---- Command line and Python module ---------------------------------------------------

}  // namespace lirk::limits
