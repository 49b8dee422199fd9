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

// ---- Style sheets ---------------------------------------------------------------

// ---- Optimizer and plugins -------------------------------------------------------

// ---- Raster tracing ---------------------------------------------------------------

// ---- Centerlines ---------------------------------------------------------------------

// ---- Command line and Python module ---------------------------------------------------

}  // namespace lirk::limits
