# The hashes under test, read from lib/hashes/hashes.txt: COLLIDE128_HASHES (the
# names), COLLIDE128_SEARCHERS (collide_NAME for each), and for each name
# COLLIDE128_HASH_LIBS_<name>. The C++ side gets the same list as
# generated/lib/hashes/hash_list.h, so that no list is written twice.
set(_hash_list_file ${PROJECT_SOURCE_DIR}/lib/hashes/hashes.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_hash_list_file})
file(STRINGS ${_hash_list_file} _hash_lines REGEX "^[a-z]")

set(COLLIDE128_HASHES)
set(_hash_x_list "")
foreach(_line IN LISTS _hash_lines)
  string(STRIP "${_line}" _line)
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
  list(POP_FRONT _fields _name)
  if(NOT _name MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "lib/hashes/hashes.txt: '${_name}' is no hash name (lower case, digits, underscores)")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/lib/hashes/hash_key_${_name}.cpp)
    message(FATAL_ERROR "lib/hashes/hashes.txt names '${_name}', but lib/hashes/hash_key_${_name}.cpp does not exist")
  endif()
  list(APPEND COLLIDE128_HASHES ${_name})
  set(COLLIDE128_HASH_LIBS_${_name} ${_fields})
  string(APPEND _hash_x_list " X(${_name})")
endforeach()
list(TRANSFORM COLLIDE128_HASHES PREPEND collide_ OUTPUT_VARIABLE COLLIDE128_SEARCHERS)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/lib/hashes/hash_list.h CONTENT
"// Made by cmake/hash_registry.cmake from lib/hashes/hashes.txt.
#pragma once
// X(name) once for every hash under test, in the order of the list.
#define COLLIDE128_FOR_EACH_HASH(X)${_hash_x_list}
" @ONLY)
