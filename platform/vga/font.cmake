# The default 8x16 font, generated at build time from the system's console font (package
# console-setup-linux). Included from platform/CMakeLists.txt after the pc library is defined.
if(EMSCRIPTEN)
  # The web build takes the native build's (cmake/web.cmake).
  target_sources(pc PRIVATE ${PC_FONT_CPP})
  return()
endif()
set(PC_CONSOLE_FONT /usr/share/consolefonts/Uni2-VGA16.psf.gz CACHE FILEPATH
    "8x16 PSF console font with a Unicode table, source of the VGA default font")
set(PC_FONT_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/font8x16.cpp)
add_custom_command(
  OUTPUT ${PC_FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND fontgen ${PC_CONSOLE_FONT} ${PC_FONT_CPP}
  DEPENDS fontgen ${PC_CONSOLE_FONT}
  COMMENT "Generating the VGA default font from ${PC_CONSOLE_FONT}"
  VERBATIM)
target_sources(pc PRIVATE ${PC_FONT_CPP})
