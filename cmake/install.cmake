# The installed release: `cmake --install` and the Debian package (`scripts/package.sh`, CPack's DEB
# generator).
#
#   bin/<name>                      the launchers: run the program on the user's own disk (packaging/launcher.sh.in);
#                                   games/ in the Debian package (PXO_LAUNCHER_DIR), as its section asks
#   libexec/<name>/<name>           the programs, stripped; the viewer's size put into it after stripping
#   libexec/<name>/version          what the launcher compares to learn that the installation changed
#   share/dawnsight/                the show's data files, copied to each user's disk
#   share/<name>/screenshots/       a frame of a headless run, the one the AppStream file shows
#   share/applications/, share/icons/hicolor/, share/metainfo/, share/man/man6/, share/doc/dawnsight/
include(GNUInstallDirs)

# The version and its date: those of the newest entry of the package's changelog.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog PXO_CHANGELOG_TOP LIMIT_COUNT 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog PXO_CHANGELOG_DATE REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "^dawnsight \\(([^)]+)\\)" matched "${PXO_CHANGELOG_TOP}")
set(PXO_VERSION ${CMAKE_MATCH_1})
string(REGEX MATCH ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) " matched "${PXO_CHANGELOG_DATE}")
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(NOT PXO_VERSION OR NOT year OR month LESS 0)
  message(FATAL_ERROR "packaging/changelog: its first entry gives no version or no date")
endif()
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 10)
  set(month 0${month})
endif()
set(PXO_RELEASE_DATE ${year}-${month}-${day})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
# The project's domain, dawnsight.example (a reserved name: the project has none of its own yet), reversed:
# the prefix of the desktop entries' and AppStream components' ids.
set(PXO_APP_ID_PREFIX example.dawnsight)
set(PXO_HOMEPAGE "https://dawnsight.example" CACHE STRING
    "Where the project is published; the AppStream screenshots are expected under <this>/screenshots/")
set(PXO_MAINTAINER "Dawn Sighting maintainers <maintainers@dawnsight.example>" CACHE STRING
    "The Debian package's maintainer")

set(PXO_LAUNCHER_DIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the launchers are installed, below the prefix (scripts/package.sh makes it games)")

set(PXO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PXO_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${PXO_PACKAGING_OUT})
set(PXO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/dawnsight)

# The data files of the show, as the build writes them into dist/.
set(PXO_SHOW_FILES ${DIST_DIR}/sighting.pxo ${DIST_DIR}/part1.pxo ${DIST_DIR}/ufo.pcx ${DIST_DIR}/sighting.mod)

# --- Screenshots: one frame of each program from a headless run -------------------------------------------
set(PXO_SHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)
set(PXO_SHOT_DISK ${CMAKE_BINARY_DIR}/screenshots/disk)
file(MAKE_DIRECTORY ${PXO_SHOT_DIR})
add_custom_command(
  OUTPUT ${PXO_SHOT_DIR}/dawnsight.png
  COMMAND dawnsight --headless --quiet --disk ${DIST_DIR} --until 20 --screenshot-at 20:${PXO_SHOT_DIR}/dawnsight.png
  DEPENDS dawnsight art music
  COMMENT "Taking the show's screenshot"
  VERBATIM)
# The viewer runs on a copy of its own (it writes into its file), through the key tour to the F5 page.
add_custom_command(
  OUTPUT ${PXO_SHOT_DIR}/pxo94nfo.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PXO_SHOT_DISK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PXO_SHOT_DISK}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pxo94nfo> ${PXO_SHOT_DISK}/
  COMMAND pxo94nfo --headless --quiet --disk ${PXO_SHOT_DISK} --keys ${PROJECT_SOURCE_DIR}/scripts/pxo94nfo-tour.keys
          --until 40 --screenshot-at 40:${PXO_SHOT_DIR}/pxo94nfo.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PXO_SHOT_DISK}
  DEPENDS pxo94nfo ${PROJECT_SOURCE_DIR}/scripts/pxo94nfo-tour.keys
  COMMENT "Taking the viewer's screenshot"
  VERBATIM)
add_custom_target(screenshots ALL DEPENDS ${PXO_SHOT_DIR}/dawnsight.png ${PXO_SHOT_DIR}/pxo94nfo.png)

# --- Manual pages: the programs' own --help and the README's option tables ---------------------------
set(PXO_MAN_PAGES "")
foreach(program dawnsight pxo94nfo)
  set(help ${PXO_PACKAGING_OUT}/${program}.help)
  set(page ${PXO_PACKAGING_OUT}/${program}.6)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND sh -c "\"$1\" --help > \"$2\"" sh $<TARGET_FILE:${program}> ${help}
    COMMAND manpage ${program} ${help} ${PROJECT_SOURCE_DIR}/README.md ${page}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$1.gz\"" sh ${page}
    DEPENDS ${program} manpage ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "Writing the manual page ${program}(6)"
    VERBATIM)
  list(APPEND PXO_MAN_PAGES ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${PXO_MAN_PAGES})

# --- The package's changelog (Debian wants one, compressed) -----------------------------------------------
add_custom_command(
  OUTPUT ${PXO_PACKAGING_OUT}/changelog.gz
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${PXO_PACKAGING_DIR}/changelog ${PXO_PACKAGING_OUT}/changelog.gz
  DEPENDS ${PXO_PACKAGING_DIR}/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PXO_PACKAGING_OUT}/changelog.gz)

# --- What is installed ---------------------------------------------------------------------------------
set(PXO_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR})
set(PXO_DATA_DIR ${CMAKE_INSTALL_DATADIR})
file(RELATIVE_PATH UP_TO_PREFIX /prefix/${PXO_LAUNCHER_DIR} /prefix)
foreach(program dawnsight pxo94nfo)
  set(NAME ${program})
  set(LIBEXEC_DIR ${PXO_LIBEXEC_DIR})
  set(DATA_DIR ${PXO_DATA_DIR})
  set(VIEWER 0)
  if(program STREQUAL pxo94nfo)
    set(VIEWER 1)
  endif()
  set(APP_ID ${PXO_APP_ID_PREFIX}.${program})
  configure_file(${PXO_PACKAGING_DIR}/launcher.sh.in ${PXO_PACKAGING_OUT}/bin/${program} @ONLY)
  configure_file(${PXO_PACKAGING_DIR}/${program}.desktop.in ${PXO_PACKAGING_OUT}/${APP_ID}.desktop @ONLY)
  configure_file(${PXO_PACKAGING_DIR}/${program}.metainfo.xml.in ${PXO_PACKAGING_OUT}/${APP_ID}.metainfo.xml @ONLY)

  install(PROGRAMS ${PXO_PACKAGING_OUT}/bin/${program} DESTINATION ${PXO_LAUNCHER_DIR})
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION ${PXO_LIBEXEC_DIR}/${program})
  install(FILES ${PXO_PACKAGING_OUT}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PXO_PACKAGING_OUT}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PXO_SHOT_DIR}/${program}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/${program}/screenshots)
  install(FILES ${PXO_PACKAGING_OUT}/${program}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
install(FILES ${PXO_SHOW_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/dawnsight)
install(DIRECTORY ${PXO_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PXO_PACKAGING_DIR}/copyright ${PXO_PACKAGING_OUT}/changelog.gz DESTINATION ${PXO_DOC_DIR})

# The installed programs are stripped, as a package's are; stripping changes the viewer's size, so its
# size is put into it again afterwards. Then the version file: the version and a checksum of every
# file a user's disk is filled from, so that any change of them is a new installation to the launcher.
set(PXO_STRIP_ARGS --remove-section=.comment --remove-section=.note)
install(CODE "
  set(libexec \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PXO_LIBEXEC_DIR}\")
  foreach(program dawnsight pxo94nfo)
    execute_process(COMMAND \"${CMAKE_STRIP}\" ${PXO_STRIP_ARGS} \"\${libexec}/\${program}/\${program}\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"cannot strip \${libexec}/\${program}/\${program}\")
    endif()
  endforeach()
  execute_process(COMMAND \"$<TARGET_FILE:selfsize>\" \"\${libexec}/pxo94nfo/pxo94nfo\" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"cannot put the viewer's size into \${libexec}/pxo94nfo/pxo94nfo\")
  endif()
  set(share \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PXO_DATA_DIR}\")
  foreach(program dawnsight pxo94nfo)
    file(SHA256 \"\${libexec}/\${program}/\${program}\" sums)
    file(GLOB data LIST_DIRECTORIES false \"\${share}/\${program}/*\")
    list(SORT data)
    foreach(f \${data})
      file(SHA256 \"\${f}\" sum)
      string(APPEND sums \" \${sum}\")
    endforeach()
    string(SHA256 id \"\${sums}\")
    file(WRITE \"\${libexec}/\${program}/version\" \"${PXO_VERSION} \${id}\\n\")
    message(STATUS \"Installing: \${libexec}/\${program}/version\")
  endforeach()
")

# --- The Debian package ------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dawnsight)
set(CPACK_PACKAGE_VERSION ${PXO_VERSION})
set(CPACK_PACKAGE_CONTACT "${PXO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PXO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PXO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --record runs ffmpeg.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "demo and info viewer of 1994 on a virtual PC")
# The extended description; CPack puts the summary above it as the synopsis.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PXO_PACKAGING_DIR}/description)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only what the programs need: the tests' and tools' install rules, were there any, stay out.
set(CPACK_STRIP_FILES OFF)
include(CPack)
