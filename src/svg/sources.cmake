# Sources of src/svg
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_structure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shapes_svg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_transforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unsafe_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_element_removal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optimizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_metrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reports_validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewbox_fit.cpp
)
