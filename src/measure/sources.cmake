# Sources of src/measure
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/measure.cpp
)
