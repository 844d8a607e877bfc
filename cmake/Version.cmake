# The module's version, written once: the resource script, the registered
# overlay names, the version text and the assertion stop all read it from
# the generated <build>/generated/ssio/Version.h. A release engineer builds
# another version with -DSSIO_VERSION=2.4.4.
set(SSIO_VERSION ${PROJECT_VERSION} CACHE STRING "Module version, <major>.<minor>.<patch>")
# A build folder that took the project's version as its default follows a
# new project version; one given -DSSIO_VERSION keeps what it was given.
if(DEFINED SSIO_PROJECT_VERSION_SEEN AND SSIO_VERSION STREQUAL SSIO_PROJECT_VERSION_SEEN
   AND NOT PROJECT_VERSION STREQUAL SSIO_PROJECT_VERSION_SEEN)
  set_property(CACHE SSIO_VERSION PROPERTY VALUE ${PROJECT_VERSION})
endif()
set(SSIO_PROJECT_VERSION_SEEN ${PROJECT_VERSION} CACHE INTERNAL "project version at the last configure")
if(NOT SSIO_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "SSIO_VERSION must be <major>.<minor>.<patch>, not \"${SSIO_VERSION}\"")
endif()
set(SSIO_VERSION_MAJOR ${CMAKE_MATCH_1})
set(SSIO_VERSION_MINOR ${CMAKE_MATCH_2})
set(SSIO_VERSION_PATCH ${CMAKE_MATCH_3})
# The packed form keeps one byte for the major and minor numbers.
if(SSIO_VERSION_MAJOR GREATER 127 OR SSIO_VERSION_MINOR GREATER 255 OR SSIO_VERSION_PATCH GREATER 65535)
  message(FATAL_ERROR "SSIO_VERSION ${SSIO_VERSION} does not pack into 32 bits")
endif()

# The fourth field of the file version: which build of the version this is
# (tools/dist.sh gives the commit count), so that a rebuild can be told from
# the original; 0 in a developer's build.
set(SSIO_BUILD_NUMBER 0 CACHE STRING "Build number, the fourth field of the file version (0..65535)")
if(NOT SSIO_BUILD_NUMBER MATCHES "^[0-9]+$" OR SSIO_BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "SSIO_BUILD_NUMBER must be a number from 0 to 65535, not \"${SSIO_BUILD_NUMBER}\"")
endif()
set(SSIO_FILE_VERSION ${SSIO_VERSION}.${SSIO_BUILD_NUMBER})
# The copyright year is the source's (SOURCE_DATE_EPOCH when set), not the
# day of the build.
string(TIMESTAMP SSIO_COPYRIGHT_YEAR "%Y" UTC)

set(SSIO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in ${SSIO_GENERATED_DIR}/ssio/Version.h @ONLY)
