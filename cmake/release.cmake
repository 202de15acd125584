# The release's date comes from its entry in CHANGELOG.md ("## VERSION - DATE"),
# so that a version cannot be packaged without one.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md tavorin_release_line
     REGEX "^## ${PROJECT_VERSION} - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT tavorin_release_line)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} - YYYY-MM-DD\" for this version")
endif()
string(REGEX REPLACE ".* - " "" TAVORIN_RELEASE_DATE "${tavorin_release_line}")
