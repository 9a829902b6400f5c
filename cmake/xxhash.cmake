# xxHash: the Linux build links the system's libxxhash; the cross build has no
# library for its target, so it compiles the same installed header in its
# header-only mode. Either way the version is checked here, once.
set(XXHASH_MIN_VERSION 0.8.0)

find_path(XXHASH_HEADER_DIR xxhash.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT XXHASH_HEADER_DIR)
  message(FATAL_ERROR "xxhash.h not found: install Debian's libxxhash-dev (xxHash ${XXHASH_MIN_VERSION} or later)")
endif()

file(STRINGS "${XXHASH_HEADER_DIR}/xxhash.h" _xxh_version_lines
     REGEX "^#[ \t]*define[ \t]+XXH_VERSION_(MAJOR|MINOR|RELEASE)[ \t]+[0-9]+")
foreach(_part MAJOR MINOR RELEASE)
  string(REGEX MATCH "XXH_VERSION_${_part}[ \t]+([0-9]+)" _m "${_xxh_version_lines}")
  set(_xxh_${_part} "${CMAKE_MATCH_1}")
endforeach()
set(XXHASH_VERSION "${_xxh_MAJOR}.${_xxh_MINOR}.${_xxh_RELEASE}")
if(XXHASH_VERSION VERSION_LESS XXHASH_MIN_VERSION)
  message(FATAL_ERROR "xxHash ${XXHASH_VERSION} found in ${XXHASH_HEADER_DIR}; "
                      "${XXHASH_MIN_VERSION} or later is needed (its XXH3 128-bit result is fixed from then on)")
endif()
message(STATUS "xxHash ${XXHASH_VERSION} (${XXHASH_HEADER_DIR}/xxhash.h)")

add_library(xxhash_dep INTERFACE)
if(CMAKE_CROSSCOMPILING)
  # Only the header itself goes on the cross include path, never all of /usr/include.
  set(_xxh_copy "${CMAKE_BINARY_DIR}/xxhash-include")
  configure_file("${XXHASH_HEADER_DIR}/xxhash.h" "${_xxh_copy}/xxhash.h" COPYONLY)
  target_include_directories(xxhash_dep SYSTEM INTERFACE "${_xxh_copy}")
  target_compile_definitions(xxhash_dep INTERFACE XXH_INLINE_ALL)
else()
  find_library(XXHASH_LIBRARY NAMES xxhash REQUIRED)
  target_include_directories(xxhash_dep SYSTEM INTERFACE "${XXHASH_HEADER_DIR}")
  target_link_libraries(xxhash_dep INTERFACE "${XXHASH_LIBRARY}")
endif()
