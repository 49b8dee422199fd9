# Sources of src/cli
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_center.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_opt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_reports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_tools.cpp
)
