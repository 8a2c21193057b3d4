# LICENSES, built into the program. The packages come from the program's own
# link: a probe is the program linked the same way with an empty LICENSES, so
# the shared libraries it needs and the static archives its link took members
# from (the linker's map) are the program's; the files embedded into the
# varnel library are added. tools/licenses.py resolves them with dpkg and
# writes LICENSES only when its contents change, so relinking the probe
# rebuilds nothing further while the packages stay the same.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

get_property(VARNEL_LICENSED_FILES GLOBAL PROPERTY VARNEL_EMBEDDED_FILES)
set(VARNEL_LICENSES_FILE ${CMAKE_BINARY_DIR}/LICENSES)
set(VARNEL_NO_LICENSES_FILE ${VARNEL_EMBED_DIR}/no_licenses)
set(VARNEL_PROBE_MAP ${CMAKE_BINARY_DIR}/pellarin_licenses_probe.map)
file(CONFIGURE OUTPUT ${VARNEL_NO_LICENSES_FILE} CONTENT "")

add_executable(pellarin_licenses_probe EXCLUDE_FROM_ALL)
target_link_libraries(pellarin_licenses_probe PRIVATE pellarin_main)
target_link_options(pellarin_licenses_probe PRIVATE "LINKER:-Map=${VARNEL_PROBE_MAP}")
varnel_embed(${VARNEL_NO_LICENSES_FILE} licenses TARGET pellarin_licenses_probe NAME no_licenses)

set(licensed_file_args "")
foreach(f ${VARNEL_LICENSED_FILES})
  list(APPEND licensed_file_args --file ${f})
endforeach()
add_custom_command(
  OUTPUT ${VARNEL_LICENSES_FILE}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/licenses.py
          --binary $<TARGET_FILE:pellarin_licenses_probe> --map ${VARNEL_PROBE_MAP}
          ${licensed_file_args} --skip-dir ${CMAKE_BINARY_DIR} --skip-dir ${CMAKE_SOURCE_DIR}
          --output ${VARNEL_LICENSES_FILE}
  DEPENDS pellarin_licenses_probe ${CMAKE_SOURCE_DIR}/tools/licenses.py ${VARNEL_LICENSED_FILES}
  COMMENT "Listing the licences of the program's packages"
  VERBATIM)
add_custom_target(licenses DEPENDS ${VARNEL_LICENSES_FILE})
varnel_embed(${VARNEL_LICENSES_FILE} licenses TARGET pellarin)
