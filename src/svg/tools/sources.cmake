# Sources of src/svg/tools
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewbox_fit.cpp
)
