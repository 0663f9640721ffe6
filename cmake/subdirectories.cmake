# pxo_add_subdirectories(): adds every folder of the current source folder that holds a CMakeLists.txt
# (tests/, bench/, tools/ and fuzz/ grow by a folder, with no list to keep).
function(pxo_add_subdirectories)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
