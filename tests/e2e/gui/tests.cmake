add_dependencies(${VARNEL_TEST_TARGET} gui_demo)
target_link_libraries(${VARNEL_TEST_TARGET} PRIVATE X11)
