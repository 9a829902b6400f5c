# GoogleTest from Debian's source package, built with the project's own
# compiler so that the same sources serve the native and the cross build.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE_DIR}: install Debian's googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_googletest" EXCLUDE_FROM_ALL SYSTEM)
# GCC 12 warns falsely about std::string inside GoogleTest's own sources.
target_compile_options(gtest PRIVATE -Wno-restrict)

# add_project_test(NAME [ONE_PROCESS] [TABLES N] SOURCES src... [LIBS lib...] [PROPERTIES prop value...])
# One test executable, registered with CTest as one test per GoogleTest case
# natively. Under Wine every process start costs a second or more, so the
# cross build registers the executable once and lets GoogleTest run it all;
# ONE_PROCESS does so natively too, for cases that share a costly set-up.
# TABLES N: each case holds up to N of the search's tables at once
# (cmake/test_resources.cmake).
function(add_project_test name)
  cmake_parse_arguments(ARG "ONE_PROCESS" "TABLES" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE project_options GTest::gtest_main ${ARG_LIBS})
  set(properties ${ARG_PROPERTIES})
  if(ARG_TABLES)
    search_table_test_properties(${ARG_TABLES} table_properties)
    list(APPEND properties ${table_properties})
  endif()
  if(CMAKE_CROSSCOMPILING OR ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    if(properties)
      set_tests_properties(${name} PROPERTIES ${properties})
    endif()
  else()
    include(GoogleTest)
    if(properties)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()

# add_cpu_cap_runs(NAME): the test executable NAME run whole once more under
# each level of COLLIDE128_CPU_CAP but the highest (lib/kernels/kernels.txt),
# as the CTest test NAME.cpu_cap_LEVEL, so that a processor with the wide
# instructions runs the narrower kernels and forms through the same checks.
function(add_cpu_cap_runs name)
  get_property(levels GLOBAL PROPERTY COLLIDE128_CPU_CAP_LEVELS)
  list(POP_BACK levels)  # the highest allows every feature: no cap
  foreach(level IN LISTS levels)
    add_test(NAME ${name}.cpu_cap_${level} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name}.cpu_cap_${level} PROPERTIES ENVIRONMENT COLLIDE128_CPU_CAP=${level})
  endforeach()
endfunction()
