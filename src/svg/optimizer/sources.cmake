# Sources of src/svg/optimizer
target_sources(lirk_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/optimizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_containers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_element_removal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_ids.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_merge_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_transforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugins_values.cpp
)
