find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_dependencies(${VARNEL_TEST_TARGET} licenses)
target_compile_definitions(${VARNEL_TEST_TARGET} PRIVATE VARNEL_PYTHON="${Python3_EXECUTABLE}")
