add_dependencies(${VARNEL_TEST_TARGET} pellarin)
target_link_libraries(${VARNEL_TEST_TARGET} PRIVATE X11)
