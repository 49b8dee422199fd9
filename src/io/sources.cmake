# Sources of src/io
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
)
