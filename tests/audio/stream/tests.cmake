# Until the converter's implementation is in the tree, the stream tests link
# against a stand-in whose create always fails; the conversion test then skips.
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/platform/resampler/fft_resampler.cpp)
  target_sources(${VARNEL_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/resampler_standin.cpp)
endif()
