# Sources of src/json
target_sources(lirk_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/json.cpp)
