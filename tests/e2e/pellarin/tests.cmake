add_dependencies(${VARNEL_TEST_TARGET} pellarin pellarin_gpu)
target_link_libraries(${VARNEL_TEST_TARGET} PRIVATE X11)
add_dependencies(${VARNEL_TEST_TARGET} asound_module_pcm_varneltest)
