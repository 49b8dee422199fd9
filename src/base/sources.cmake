# Sources of src/base
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/number.cpp
)
