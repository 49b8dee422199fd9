# Sources of the extension module.
set(LIRK_MODULE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pathdata_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_measure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_svg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_reports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/functions_centerline.cpp
)
