// The document optimizer: passes of text-level removals, reading, plugins on
// the tree, writing and the namespace filter; then data URI, line ends and
// the final newline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text_edits.h"
#include "svg/optimizer/options.h"

namespace lirk::svg {

// Runs the optimizer: one pass, more while multipass shortens the text (at
// most limits::kMaxOptimizePasses in all), then the output forms the options
// ask for.
Result<std::string> optimize_svg_core(std::string_view svg, OptimizeOptionsCore options);

// As above, for a text that `edits` made from `given`: a fault of reading in
// the first pass counts its position in `given`.
Result<std::string> optimize_svg_core(std::string_view svg, OptimizeOptionsCore options, std::string_view given,
                                      TextEdits edits);

// One pass over `svg` with the options.
Result<std::string> optimize_once(std::string_view svg, const OptimizeOptionsCore& options);

// The 57 plugin names: the default preset's 34 in running order, then the
// extra names in table order.
std::vector<std::string_view> builtin_plugins();

// The text-level removals, each on the whole text and repeated while it
// finds something: document type declarations (with any internal subset;
// one that declares general entities stays, since the reader needs it and the
// writer drops it anyway), XML declarations (not other instructions whose
// target begins with xml, such as a style sheet), and comments.
// The cuts are noted in `edits`, when given, as an edit of their own.
void remove_doctypes(std::string& text, TextEdits* edits = nullptr);
void remove_xml_proc_insts(std::string& text, TextEdits* edits = nullptr);
void remove_comments(std::string& text, TextEdits* edits = nullptr);

}  // namespace lirk::svg
