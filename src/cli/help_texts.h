// The help texts of the command line, exactly as printed (no final line feed).
#pragma once

#include <string_view>

#include "base/version.h"

namespace lirk::cli {

// LIRK_VERSION is joined to the raw text as adjacent string literals, so it must expand to a
// string literal; the raw text opens with a line feed that ends the version line, followed by a
// blank line. Each command word is listed with its short alias.
inline constexpr std::string_view kMainHelp = "lirk " LIRK_VERSION R"help(

Usage:
  lirk <command> [options]
  lirk -h | --help
  lirk -v | --version

Commands:
  path, p          Edit raw path data or SVG path attributes.
  opt, o           Optimize SVG documents.
  trace, t         Trace PNG images into filled SVG paths.
  trace2, t2       Trace PNG images with Zorvane-compatible options.
  center, c        Reconstruct approximate centerline strokes.
  info, i          Inspect SVG metadata as JSON.
  validate, v      Validate SVG XML and structure.
  measure, m       Measure path and SVG geometry.
  sanitize, s      Remove unsafe SVG content.
  viewbox, b       Edit viewBox, width, and height metadata.
  convert, x       Convert shapes, transforms, styles, and editor markup.
  plugins, l       List optimizer plugins.

Use `lirk <command> --help` for command-specific options.)help";

// Lists the whole --lirk family that parse_common_lirk_options handles, including --lirk and
// --lirk-order, the two fields LirkCliState marks as read only by the path command; the
// --lirk-config note matches the parser, which reads its value and opens no file.
inline constexpr std::string_view kPathHelp = R"help(Usage:
  lirk path --path <D> [--op <OP> ...] [options]
  lirk path --input <SVG_OR_D_FILE> [--output <FILE>] [--select <SELECTOR>] [--op <OP> ...] [options]
  lirk p ...

Edit raw SVG path data or path d attributes inside an SVG document.

Input/output:
  --path <D>                 Raw SVG path data.
  -i, --input <FILE>         Read SVG markup or raw path data from a file.
  -o, --output <FILE>        Write output to a file instead of stdout.
  --select <all|N|N,N>       Select SVG path d attributes when reading SVG input. Default: all.

Path options:
  --op <OP>                  Apply an operation. Repeat to apply in order.
  --decimals <N>             Decimal precision for generated path data. Default: 4.
  --minify                   Remove optional path spacing where possible.

LIRK options:
  --lirk                     Run the SVG/path optimizer.
  --lirk-order <before|after>
  --lirk-preset <default|none>
  --lirk-plugin <NAME[:JSON]>
  --lirk-disable <NAME>
  --lirk-precision <N>
  --lirk-multipass
  --lirk-pretty
  --lirk-indent <N>
  --lirk-eol <lf|crlf>
  --lirk-final-newline
  --lirk-datauri <base64|enc|unenc>
  --lirk-list-plugins
  --lirk-config <FILE>       Accepted for CLI compatibility; JavaScript configs are not executed.

Examples:
  lirk path --path "M10 10h5v5z" --op optimize:safe --minify
  lirk p -i icon.svg -o edited.svg --select 0,2 --op translate:2,-1)help";

// The same optimizer list as the path text, minus --lirk and --lirk-order, which only the path
// command reads.
inline constexpr std::string_view kOptHelp = R"help(Usage:
  lirk opt --input <SVG_FILE> [--output <FILE>] [LIRK options]
  lirk o ...

Optimize an SVG document using built-in LIRK-style passes.

Input/output:
  -i, --input <FILE>         Read SVG markup from a file.
  -o, --output <FILE>        Write output to a file instead of stdout.

LIRK options:
  --lirk-preset <default|none>
  --lirk-plugin <NAME[:JSON]>
  --lirk-disable <NAME>
  --lirk-precision <N>
  --lirk-multipass
  --lirk-pretty
  --lirk-indent <N>
  --lirk-eol <lf|crlf>
  --lirk-final-newline
  --lirk-datauri <base64|enc|unenc>
  --lirk-list-plugins
  --lirk-config <FILE>       Accepted for CLI compatibility; JavaScript configs are not executed.

Examples:
  lirk opt -i icon.svg -o icon.min.svg --lirk-precision 3
  lirk o -i icon.svg --lirk-disable cleanupIds)help";

// -o can write SVG or JSON because --components-json switches the output to per-component JSON.
inline constexpr std::string_view kTraceHelp = R"help(Usage:
  lirk trace --input <PNG_FILE> [--output <FILE>] [options]
  lirk t ...

Trace a non-interlaced 8-bit PNG into filled SVG paths.

Options:
  -i, --input <FILE>         PNG input file.
  -o, --output <FILE>        Write SVG or JSON to a file instead of stdout.
  --components-json          Emit per-component JSON instead of SVG.
  --mode <palette|alpha|exact>
  --curve-mode <pixel|exact>
  --alpha-threshold <N>
  --white-threshold <N>
  --drop-white
  --quantize <N>
  --max-colors <N>
  --min-area <N>
  --scale <N>
  --decimals <N>
  --title <TEXT>
  --palette <#RRGGBB,...>

Example:
  lirk trace -i icon.png -o traced.svg --mode palette --max-colors 8 --min-area 8)help";

// Mirrors the flag table of run_trace2_cli, including --clustering as the second spelling of
// --hierarchical; the ranges and choices shown are only text, and the values are checked by the
// options parser that the command calls after its scan.
inline constexpr std::string_view kTrace2Help = R"help(Usage:
  lirk trace2 --input <PNG_FILE> [--output <FILE>] [options]
  lirk t2 ...

Trace a PNG with Zorvane-compatible option names, backed by lirk's native tracer.

Options:
  -i, --input <FILE>         PNG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --color-mode <color|binary>
  --hierarchical <stacked|cutout>
  --clustering <stacked|cutout>
  --color-precision <1..8>
  --gradient-step <N>
  --filter-speckle <N>
  --curve-mode <pixel|polygon|spline>
  --corner-threshold <N>
  --segment-length <N>
  --max-iterations <N>
  --splice-threshold <N>
  --path-precision <N>

Example:
  lirk trace2 -i icon.png -o traced.svg --curve-mode spline --filter-speckle 4)help";

// Like path and measure, it takes raw path data through --path or a file through --input.
inline constexpr std::string_view kCenterHelp = R"help(Usage:
  lirk center --path <D> [--output <FILE>] [options]
  lirk center --input <SVG_OR_D_FILE> [--output <FILE>] [options]
  lirk c ...

Reconstruct approximate stroked centerlines from filled path outlines.

Input/output:
  --path <D>                 Raw SVG path data.
  -i, --input <FILE>         SVG or raw path input file.
  -o, --output <FILE>        Write output to a file instead of stdout.

Options:
  --emit <path|svg|d>        Output wrapper. Default: path.
  --mode <longest|all>       Keep the longest chain or all chains.
  --scale <N>
  --max-size <N>
  --curve-samples <N>
  --simplify <N>
  --min-length <N>
  --stroke-width <auto|N>
  --linecap <VALUE>
  --linejoin <VALUE>
  --decimals <N>
  --polyline
  --fill-rule <evenodd|nonzero>
  --svg-paths <first|all>
  --keep-failed
  --bridge-gap <N>

Example:
  lirk center -i outline.svg -o stroke.svg --svg-paths all --mode all --bridge-gap 12)help";

// The output is always JSON; --compact only picks its compact form.
inline constexpr std::string_view kInfoHelp = R"help(Usage:
  lirk info --input <SVG_FILE> [--output <FILE>] [--compact]
  lirk i ...

Print structured SVG metadata as JSON.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write JSON to a file instead of stdout.
  --compact                  Emit compact JSON.

Example:
  lirk info -i icon.svg --compact)help";

// Only the full word appears in the usage, since the short alias has its own text below; --compact
// matters only with --json, as run_validate_cli reads it in that branch alone, and --strict is
// passed to the report.
inline constexpr std::string_view kValidateHelp = R"help(Usage:
  lirk validate --input <SVG_FILE> [--output <FILE>] [options]

Validate SVG XML and static SVG structure.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write report to a file instead of stdout.
  --strict                   Treat warnings as invalid.
  --json                     Emit JSON instead of text.
  --compact                  Emit compact JSON when used with --json.

Example:
  lirk validate -i icon.svg --strict --json)help";

// Shown for the short alias; it points to the full text instead of repeating the options.
inline constexpr std::string_view kValidateAliasHelp = R"help(Usage:
  lirk v --input <SVG_FILE> [--output <FILE>] [options]

Alias for `lirk validate`. Use `lirk validate --help` for full options.)help";

// Output is JSON metrics; --at adds point-at-length data for the given distance.
inline constexpr std::string_view kMeasureHelp = R"help(Usage:
  lirk measure --path <D> [options]
  lirk measure --input <SVG_OR_D_FILE> [options]
  lirk m ...

Measure path or SVG geometry and emit JSON metrics.

Options:
  --path <D>                 Raw SVG path data.
  -i, --input <FILE>         SVG or raw path input file.
  -o, --output <FILE>        Write JSON to a file instead of stdout.
  --at <DISTANCE>            Include point-at-length data.
  --decimals <N>             Round numeric output.
  --error <N>                Curve length error tolerance. Default: 0.01.
  --compact                  Emit compact JSON.

Example:
  lirk measure --path "M0 0H10V10" --at 12 --decimals 3)help";

// -i, -o and --precision are the shared rows that scan_with_files puts in front of the command's
// own flags.
inline constexpr std::string_view kSanitizeHelp = R"help(Usage:
  lirk sanitize --input <SVG_FILE> [--output <FILE>] [options]
  lirk s ...

Remove active or unsafe SVG content while keeping static geometry.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --precision <N>
  --remove-external-refs
  --disallow-data-images
  --remove-styles
  --remove-raster-images

Example:
  lirk sanitize -i unsafe.svg -o safe.svg --remove-external-refs)help";

// The --set value is quoted so that its four numbers reach the command as one argument;
// run_viewbox_cli uses --padding only with --fit-content and refuses --remove-dimensions without
// --set or --fit-content.
inline constexpr std::string_view kViewboxHelp = R"help(Usage:
  lirk viewbox --input <SVG_FILE> [--output <FILE>] [options]
  lirk b ...

Edit root SVG viewBox, width, and height metadata.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --set "<MIN_X MIN_Y WIDTH HEIGHT>"
  --fit-content
  --padding <N>
  --width <VALUE>
  --height <VALUE>
  --remove-dimensions
  --precision <N>

Example:
  lirk viewbox -i icon.svg --fit-content --padding 1 --remove-dimensions)help";

// Shares -i, -o and --precision with the other document tools through scan_with_files.
inline constexpr std::string_view kConvertHelp = R"help(Usage:
  lirk convert --input <SVG_FILE> [--output <FILE>] [options]
  lirk x ...

Convert and normalize SVG structure. With no conversion flag, shapes are converted to paths.

Options:
  -i, --input <FILE>         SVG input file.
  -o, --output <FILE>        Write SVG to a file instead of stdout.
  --precision <N>
  --to-plain
  --shapes-to-paths
  --flatten-transforms
  --flatten-groups
  --inline-styles
  --sanitize
  --all

Example:
  lirk convert -i drawing.svg -o plain.svg --all --precision 3)help";

// Lists no options, matching the plugins handler, which does not look at its arguments.
inline constexpr std::string_view kPluginsHelp = R"help(Usage:
  lirk plugins
  lirk l

List built-in optimizer plugins and presets.

Example:
  lirk plugins)help";

}  // namespace lirk::cli
