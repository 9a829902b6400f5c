# The kernels' table, lib/kernels/kernels.txt, read once for both its readers:
# the build, through add_kernel_library (each kernel's source gets its
# features' -m flags and its options), and the selector, through the
# generated headers generated/lib/kernels/kernel_table.h (the choices) and
# cpu_cap_levels.h (the cap's levels). The levels' names go to the tests as
# the global property COLLIDE128_CPU_CAP_LEVELS.
set(_kernel_table ${CMAKE_CURRENT_LIST_DIR}/kernels.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kernel_table})
file(STRINGS ${_kernel_table} _kernel_lines REGEX "^[a-z]")

# "avx512f" -> "kCpuAvx512f"; the features joined by | (0 for none).
function(_kernel_feature_set out)
  set(terms)
  foreach(feature IN LISTS ARGN)
    string(SUBSTRING ${feature} 0 1 first)
    string(SUBSTRING ${feature} 1 -1 rest)
    string(TOUPPER ${first} first)
    list(APPEND terms kCpu${first}${rest})
  endforeach()
  if(terms)
    list(JOIN terms " | " text)
  else()
    set(text 0)
  endif()
  set(${out} ${text} PARENT_SCOPE)
endfunction()

# "aes_single" -> "AesSingle".
function(_kernel_camel_case out name)
  string(REPLACE "_" ";" parts ${name})
  set(text "")
  foreach(part IN LISTS parts)
    string(SUBSTRING ${part} 0 1 first)
    string(SUBSTRING ${part} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND text ${first}${rest})
  endforeach()
  set(${out} ${text} PARENT_SCOPE)
endfunction()

set(_levels)
set(_levels_text "")
set(_level_features)
set(_choices)
set(_kernel_features)
foreach(_line IN LISTS _kernel_lines)
  string(STRIP "${_line}" _line)
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
  list(POP_FRONT _fields _first)
  if(_first STREQUAL "level")
    list(POP_FRONT _fields _level)
    # Each level allows what the one below it allows, and more.
    foreach(_feature IN LISTS _level_features)
      if(NOT _feature IN_LIST _fields)
        message(FATAL_ERROR "lib/kernels/kernels.txt: level ${_level} lacks ${_feature} of the level below it")
      endif()
    endforeach()
    set(_level_features ${_fields})
    _kernel_feature_set(_set ${_fields})
    list(APPEND _levels ${_level})
    string(APPEND _levels_text "    {\"${_level}\", ${_set}},\n")
    continue()
  endif()

  list(LENGTH _fields _count)
  if(_count LESS 3)
    message(FATAL_ERROR "lib/kernels/kernels.txt: '${_line}' needs CHOICE NAME FUNCTION SOURCE")
  endif()
  list(POP_FRONT _fields _name _function _source)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${_source})
    message(FATAL_ERROR "lib/kernels/kernels.txt: kernel ${_first} ${_name}: ${_source} does not exist")
  endif()
  set(_features)
  set(_options)
  foreach(_field IN LISTS _fields)
    if(_field MATCHES "^-")
      list(APPEND _options ${_field})
    else()
      list(APPEND _features ${_field})
      list(APPEND _kernel_features ${_field})
      list(APPEND _options -m${_field})
    endif()
  endforeach()
  list(SORT _options)

  # A source is built once with one set of flags: every kernel in it must
  # ask for the same.
  string(MAKE_C_IDENTIFIER ${PROJECT_SOURCE_DIR}/${_source} _source_id)
  get_property(_known GLOBAL PROPERTY COLLIDE128_KERNEL_OPTIONS_SET_${_source_id})
  get_property(_known_options GLOBAL PROPERTY COLLIDE128_KERNEL_OPTIONS_${_source_id})
  if(_known AND NOT "${_known_options}" STREQUAL "${_options}")
    message(FATAL_ERROR "lib/kernels/kernels.txt: ${_source} is given '${_known_options}' and '${_options}'")
  endif()
  set_property(GLOBAL PROPERTY COLLIDE128_KERNEL_OPTIONS_SET_${_source_id} TRUE)
  set_property(GLOBAL PROPERTY COLLIDE128_KERNEL_OPTIONS_${_source_id} "${_options}")

  if(NOT _first IN_LIST _choices)
    if(_features)
      message(FATAL_ERROR "lib/kernels/kernels.txt: the first kernel of ${_first}, ${_name}, must need no feature")
    endif()
    list(APPEND _choices ${_first})
    set(_kernels_text_${_first} "")
  endif()
  _kernel_feature_set(_set ${_features})
  string(APPEND _kernels_text_${_first} "    {\"${_name}\", ${_function}, ${_set}},\n")
endforeach()
# The highest level allows every feature, so that it caps nothing.
foreach(_feature IN LISTS _kernel_features)
  if(NOT _feature IN_LIST _level_features)
    message(FATAL_ERROR "lib/kernels/kernels.txt: a kernel needs ${_feature}, which the highest level lacks")
  endif()
endforeach()
set_property(GLOBAL PROPERTY COLLIDE128_CPU_CAP_LEVELS ${_levels})

set(_table_text "")
foreach(_choice IN LISTS _choices)
  _kernel_camel_case(_type ${_choice})
  string(APPEND _table_text "\ninline constexpr ${_type}Kernel k${_type}Kernels[] = {\n${_kernels_text_${_choice}}};\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/lib/kernels/cpu_cap_levels.h CONTENT
"// Made by lib/kernels/kernels.cmake from lib/kernels/kernels.txt.
#pragma once

#include \"lib/kernels/kernel_select.h\"

// The values of COLLIDE128_CPU_CAP, lowest first, and the features each allows.
inline constexpr CpuCapLevel kCpuCapLevels[] = {
${_levels_text}};
" @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/lib/kernels/kernel_table.h CONTENT
"// Made by lib/kernels/kernels.cmake from lib/kernels/kernels.txt.
#pragma once

#include \"lib/kernels/kernel_choices.h\"

// Each choice's kernels, slowest first, with the features each needs.
${_table_text}" @ONLY)

# add_kernel_library(NAME [POSITION_INDEPENDENT] SOURCES source...): a static
# library in which every source that kernels.txt names is built with the
# flags the table gives it, and every other source with none.
function(add_kernel_library name)
  cmake_parse_arguments(ARG "POSITION_INDEPENDENT" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source NORMALIZE OUTPUT_VARIABLE path)
    string(MAKE_C_IDENTIFIER ${path} id)
    get_property(options GLOBAL PROPERTY COLLIDE128_KERNEL_OPTIONS_${id})
    if(options)
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
  if(ARG_POSITION_INDEPENDENT)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  target_link_libraries(${name} PUBLIC project_options)
endfunction()
