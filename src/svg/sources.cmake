# Sources of src/svg: each subfolder lists its own.
foreach(part xml facts css optimizer reports tools)
  include(${CMAKE_CURRENT_LIST_DIR}/${part}/sources.cmake)
endforeach()
