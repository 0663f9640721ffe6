# The web build: the virtual PC, the run-time and both programs for WebAssembly (emscripten's toolchain,
# configured and driven by scripts/web.sh), with the page in ${CMAKE_BINARY_DIR}/../page.
#
# Debian's libraries come as the native build knows them, under the same target names: libxmp, AdPlug and
# libbinio compiled with emcc from Debian's sources (PXO_WEB_DEPS), CLI11 and xxHash as Debian's headers
# (xxHash inline). The native build (PXO_NATIVE_BUILD) gives what its tools generate (the VGA font, the
# viewer's data block) and the data files; the tools themselves are not built here. No SDL, no libpng:
# the page draws and plays itself (platform/frontend/web_page.*), and PNG output is left out.
set(PXO_WEB_DEPS "" CACHE PATH "Prefix of libxmp, AdPlug and libbinio built for WebAssembly")
set(PXO_NATIVE_BUILD "" CACHE PATH "The native Release build whose generated sources and data files are used")
if(NOT EXISTS ${PXO_WEB_DEPS}/lib/libxmp.a OR NOT EXISTS ${PXO_NATIVE_BUILD}/CMakeCache.txt)
  message(FATAL_ERROR "the web build is made by scripts/web.sh (PXO_WEB_DEPS, PXO_NATIVE_BUILD)")
endif()
set(PXO_PAGE_DIR ${CMAKE_BINARY_DIR}/../page)
set(DIST_DIR ${PXO_PAGE_DIR})
file(MAKE_DIRECTORY ${PXO_PAGE_DIR})

# Debian's header-only pieces, without the rest of the host's /usr/include.
set(host_headers ${CMAKE_BINARY_DIR}/host_include)
file(MAKE_DIRECTORY ${host_headers})
file(CREATE_LINK /usr/include/CLI ${host_headers}/CLI SYMBOLIC)
file(CREATE_LINK /usr/include/xxhash.h ${host_headers}/xxhash.h SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${host_headers})
add_library(PkgConfig::XXHASH INTERFACE IMPORTED)
target_include_directories(PkgConfig::XXHASH SYSTEM INTERFACE ${host_headers})
target_compile_definitions(PkgConfig::XXHASH INTERFACE XXH_INLINE_ALL)
add_library(PkgConfig::ADPLUG INTERFACE IMPORTED)
target_include_directories(PkgConfig::ADPLUG SYSTEM INTERFACE ${PXO_WEB_DEPS}/include)
target_link_libraries(PkgConfig::ADPLUG INTERFACE ${PXO_WEB_DEPS}/lib/libadplug.a ${PXO_WEB_DEPS}/lib/libbinio.a)
add_library(PkgConfig::XMP INTERFACE IMPORTED)
target_include_directories(PkgConfig::XMP SYSTEM INTERFACE ${PXO_WEB_DEPS}/include)
target_link_libraries(PkgConfig::XMP INTERFACE ${PXO_WEB_DEPS}/lib/libxmp.a)
# xmp.h includes emscripten.h inside its extern "C" block, where that header's C++ templates cannot be:
# included first, its guard keeps it out there.
target_compile_options(PkgConfig::XMP INTERFACE "SHELL:-include emscripten.h")

# The window's and PNG's libraries have no part here.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
add_library(PNG::PNG INTERFACE IMPORTED)

# C++ exceptions end runs (ProcessExit, RunStopped): caught in JavaScript's way, which works with Asyncify
# (WebAssembly's own exceptions do not, in this emscripten). Each call inside the scope of a cleanup or a
# try block then goes through an invoke_ function in JavaScript: hot code keeps such scopes out of its loops.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# WebAssembly's 128-bit vectors (every current browser has them: Chrome and Firefox since 2021, Safari
# since 16.4): the compiler vectorizes the frame's packing and the renderer's loops with them; the frame
# log 12 % faster in node, the same hashes.
add_compile_options(-msimd128)
add_link_options(-msimd128)

# A program as a module of the page: ${name}.js and ${name}.wasm in the page's directory, made by
# create_${name}(settings). The machine runs on the page's thread and yields to it while it waits
# (Asyncify); the page's storage (IndexedDB) is reachable through IDBFS.
#
# Asyncify instruments every function that may be on the stack at a yield, and each one runs slower for
# it. The page yields only in its turn (Machine::SetHostTurn), which comes after a step of the program
# and never while the machine's clock serves its devices or an interrupt handler runs; so the machine's
# own time keeping, the adapter, the devices, the mixer and the sound libraries are never beneath a yield
# and are left out (web_asyncify_remove.txt). Everything else keeps the safe default. A function named
# there that did come under a yield would corrupt the resume: PXO_WEB_ASYNCIFY_ASSERTS=ON builds modules
# that stop at once ("unreachable") instead, for checking the list.
function(pxo_web_program name)
  set_target_properties(${name} PROPERTIES SUFFIX ".js")
  target_link_options(${name} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=create_${name} -sENVIRONMENT=web,node
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_REMOVE=@${PROJECT_SOURCE_DIR}/cmake/web_asyncify_remove.txt
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=4194304
    -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_FUNCTIONS=_main
    -sEXPORTED_RUNTIME_METHODS=FS,IDBFS)
  if(PXO_WEB_ASYNCIFY_ASSERTS)
    target_link_options(${name} PRIVATE -sASSERTIONS=1 --profiling-funcs)
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/web_asyncify_remove.txt)
endfunction()
option(PXO_WEB_ASYNCIFY_ASSERTS "web modules that check Asyncify's remove-list as they run" OFF)

set(PC_FONT_CPP ${PXO_NATIVE_BUILD}/platform/generated/font8x16.cpp)
set(PXO94NFO_INFO_DATA ${PXO_NATIVE_BUILD}/pxo94nfo/info_data.cpp)
set(PXO_SELFSIZE ${PXO_NATIVE_BUILD}/tools/selfsize/selfsize)

add_subdirectory(platform)
add_subdirectory(runtime)
add_subdirectory(dawnsight)
add_subdirectory(pxo94nfo)
add_subdirectory(web)
