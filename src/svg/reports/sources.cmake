# Sources of src/svg/reports
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reports_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_metrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_validate.cpp
)
