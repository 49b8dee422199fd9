# Sources of src/cli: the dispatcher, the shared scanner and helpers, and one
# file per command handler (cmd_<command>.cpp).
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lirk_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markup_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool_flags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_center.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_measure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_opt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_plugins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_sanitize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_trace2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_viewbox.cpp
)
