# The replay runs the fuzz targets' own entry points and seeds.
target_sources(${VARNEL_TEST_TARGET} PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_targets.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
target_include_directories(${VARNEL_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
