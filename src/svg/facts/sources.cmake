# Sources of src/svg/facts
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/attribute_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/css_lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/references.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unsafe_url.cpp
)
