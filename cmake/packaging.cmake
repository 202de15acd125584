# What `cmake --install` installs beside the programs, and the packages
# `make package` builds with CPack: on Linux a Debian package of
# tavorin-convert and the page, in the Windows build a zip of Tavorin.exe
# and the page.

set(CPACK_PACKAGE_NAME tavorin)
set(CPACK_PACKAGE_VENDOR "the Tavorin team")
set(CPACK_PACKAGE_CONTACT "the Tavorin team <tavorin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture to Casio GRAPH 65 drawing program converter")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(tavorin_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavorin)

# The page, from the WebAssembly tree: beside Tavorin.exe in the zip, in
# /usr/share/tavorin in the Debian package. make package and make test build
# it first.
if(TAVORIN_WEB_BUILD)
  if(WIN32)
    install(FILES ${TAVORIN_WEB_BUILD}/tavorin.html DESTINATION . COMPONENT windows)
  else()
    install(FILES ${TAVORIN_WEB_BUILD}/tavorin.html DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tavorin COMPONENT convert)
  endif()
endif()

if(WIN32)
  # Windows users get a short guide of their own (French and English, UTF-8
  # with a byte order mark so that every Notepad shows the accents) and the
  # licence, as text files they can open with a double click: .txt names and
  # CR LF line ends.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE)
  foreach(pair "cmake/windows/README.txt;README.txt" "LICENSE;LICENSE.txt")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ ${PROJECT_SOURCE_DIR}/${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_BINARY_DIR}/zip/${to} "${text}")
    install(FILES ${CMAKE_BINARY_DIR}/zip/${to} DESTINATION . COMPONENT windows)
  endforeach()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Tavorin-${PROJECT_VERSION}-win32)
  include(CPack)
  return()
endif()

install(FILES README.md DESTINATION ${tavorin_doc_dir} COMPONENT convert)
# The Debian package has these two under Debian's names instead: the licence
# in the copyright file, the changelog as changelog.gz.
install(FILES LICENSE CHANGELOG.md DESTINATION ${tavorin_doc_dir} COMPONENT upstream-docs)

set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(TAVORIN_DPKG dpkg)
if(TAVORIN_DPKG)
  execute_process(COMMAND ${TAVORIN_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tavorin-convert turns pictures (BMP, PNG, JPEG, GIF, TIFF, WebP, PNM) into
programs for the Casio GRAPH 65 graphing calculator that redraw them on its
127 x 63 graphics screen, in monochrome or in colour. It writes them as text
or as CAT files for the calculator's link software, and can also write a PNG
preview of the calculator screen.")

# Debian's own files, only in the package: the copyright file, the Debian
# changelog (dated as the release's entry in CHANGELOG.md) and the notes on
# what lintian reports.
execute_process(COMMAND date -u -R -d "${TAVORIN_RELEASE_DATE}"
                OUTPUT_VARIABLE tavorin_release_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(cmake/debian/changelog.in ${debian_dir}/changelog @ONLY)

# The licence in the copyright format: the holder from its notice, its text
# from "Permission" on, each line indented by one space and an empty line
# written " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" notice "${licence}")
set(tavorin_copyright "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " tavorin_licence_text " ${licence}")
configure_file(cmake/debian/copyright.in ${debian_dir}/copyright @ONLY)

add_custom_command(
  OUTPUT ${debian_dir}/changelog.Debian.gz ${debian_dir}/changelog.gz
  COMMAND gzip -9 -n -c changelog > changelog.Debian.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > changelog.gz
  DEPENDS ${debian_dir}/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  WORKING_DIRECTORY ${debian_dir}
  COMMENT "Compressing the changelogs")
add_custom_target(tavorin-debian-changelogs ALL
                  DEPENDS ${debian_dir}/changelog.Debian.gz ${debian_dir}/changelog.gz)

install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.Debian.gz ${debian_dir}/changelog.gz
        DESTINATION ${tavorin_doc_dir} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES cmake/debian/lintian-overrides RENAME tavorin
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};Tavorin;convert;/"
    "${CMAKE_BINARY_DIR};Tavorin;debian;/")
include(CPack)
