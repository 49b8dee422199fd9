# Sources of src/svg/xml
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml.cpp
)
