// The objects that src/svg keeps for each thread, and the step that makes them.
//
// The first use of a per-thread object in a thread takes the thread's copy of
// the module's thread-local storage and registers the object's destructor for
// the thread's exit. Both allocate, and neither can fail softly: out of memory,
// the C runtime ends the process. The binding layer makes them all on entry,
// while memory is still there, so that a call that runs out of memory later
// fails like any other allocation. A per-thread object added to src/svg gets
// its preparer here.
#pragma once

namespace lirk::svg {

// Each makes the per-thread objects of one file (its first use, ahead of time).
void prepare_xml_thread_state();           // xml/reader.cpp: the parser kept between documents

inline void prepare_thread_state() { prepare_xml_thread_state(); }

}  // namespace lirk::svg
