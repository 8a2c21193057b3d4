# Files the GUI layer carries inside the binary: the proportional font and the
# window icon. Each becomes a generated source of the varnel library.
# varnel_embed(input symbol [TARGET target] [NAME file_stem]): into the varnel
# library unless another target is named; every input is also noted in the
# global property VARNEL_EMBEDDED_FILES.
set(VARNEL_EMBED_DIR ${CMAKE_BINARY_DIR}/embedded)
function(varnel_embed input symbol)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TARGET;NAME" "")
  if(NOT arg_TARGET)
    set(arg_TARGET varnel)
  endif()
  if(NOT arg_NAME)
    set(arg_NAME ${symbol})
  endif()
  set(output ${VARNEL_EMBED_DIR}/${arg_NAME}.cpp)
  set_property(GLOBAL APPEND PROPERTY VARNEL_EMBEDDED_FILES ${input})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNEL_EMBED_DIR}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/tools/embed.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/tools/embed.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${arg_TARGET} PRIVATE ${output})
endfunction()

set(VARNEL_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS ${VARNEL_FONT_FILE})
  message(FATAL_ERROR "DejaVu Sans not found at ${VARNEL_FONT_FILE} (Debian package fonts-dejavu-core)")
endif()
varnel_embed(${VARNEL_FONT_FILE} dejavu_sans_ttf)
varnel_embed(${CMAKE_SOURCE_DIR}/assets/icon.png icon_png)

# The icon's source: a small drawing program; run it to regenerate assets/icon.png.
add_executable(make_icon EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG)

# The loop waits on the X connection itself (wake.cpp).
find_package(X11 REQUIRED)
target_link_libraries(varnel PUBLIC X11::X11)

# The stroke rasteriser decides which triangle owns a pixel on a shared edge
# from a crossing both compute alike: a fused multiply-add in one and not the
# other would round them apart.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/gui/draw/stroke_image.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
