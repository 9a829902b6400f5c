# The search's 1.5 GiB table, shared out among the tests as a CTest resource.
#
# A test that runs a searcher, or sets up the table in-process, holds one
# table per searcher it runs at once (TABLES N of add_project_test and
# add_script_test); CTest starts it only when N of the resource `tables` are
# free. How many there are comes from this machine's memory, written at
# configure time into the resources file that the test presets hand to ctest
# (`ctest --preset PRESET`). One test run's tables take at most
# kTableMemoryPercent of the machine's memory, so that other test runs and
# builds on the same machine keep the rest, and no more than half of what is
# free at configure time unless that would leave too few for the test that
# holds the most.

# What one table costs a test, in MiB: the table and the searcher around it.
# AddressSanitizer adds its shadow and heap redzones to an in-process table;
# ThreadSanitizer's shadow of every page the workers write is four times the
# table.
if(PROJECT_SANITIZERS MATCHES "thread")
  set(kTableFootprintMiB 8192)
elseif(PROJECT_SANITIZERS MATCHES "address")
  set(kTableFootprintMiB 2048)
else()
  set(kTableFootprintMiB 1600)
endif()
set(kTableMemoryPercent 40)
# The most tables one test holds at once (the Slurm tests' slices).
set(kMostTablesOfOneTest 3)

cmake_host_system_information(RESULT machine_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
cmake_host_system_information(RESULT free_memory_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
math(EXPR share_mib "${machine_memory_mib} * ${kTableMemoryPercent} / 100")
math(EXPR tables_in_share "${share_mib} / ${kTableFootprintMiB}")
math(EXPR tables_in_half_free "${free_memory_mib} / 2 / ${kTableFootprintMiB}")
set(search_tables ${tables_in_share})
if(tables_in_half_free LESS search_tables)
  set(search_tables ${tables_in_half_free})
endif()
set(tables_for_every_test ${kMostTablesOfOneTest})
if(tables_in_share LESS tables_for_every_test)
  set(tables_for_every_test ${tables_in_share})
endif()
if(search_tables LESS tables_for_every_test)
  set(search_tables ${tables_for_every_test})
endif()
if(search_tables LESS 1)
  set(search_tables 1)
endif()
message(STATUS "Tests: search tables held at once ${search_tables}, ${kTableFootprintMiB} MiB each "
               "(${machine_memory_mib} MiB in this machine, ${free_memory_mib} MiB free)")

set(TEST_RESOURCES_FILE ${PROJECT_BINARY_DIR}/test_resources.json)
file(CONFIGURE OUTPUT ${TEST_RESOURCES_FILE} CONTENT
     [=[{"version": {"major": 1, "minor": 0}, "local": [{"tables": [{"id": "memory", "slots": ${search_tables}}]}]}
]=])

# A ctest without that file would give every test its tables and start them
# all at once: each test of a table needs this one first, which fails unless
# CTest is sharing the tables out.
add_test(NAME search_tables_shared_out
         COMMAND ${CMAKE_COMMAND} -D TEST_RESOURCES_FILE=${TEST_RESOURCES_FILE}
                 -P ${CMAKE_CURRENT_LIST_DIR}/require_test_resources.cmake)
set_tests_properties(search_tables_shared_out PROPERTIES RESOURCE_GROUPS "tables:1" FIXTURES_SETUP search_tables)

# search_table_test_properties(COUNT OUT_VAR): the test properties of a test
# that holds COUNT tables at once.
function(search_table_test_properties count out_var)
  set(${out_var} RESOURCE_GROUPS "tables:${count}" FIXTURES_REQUIRED search_tables PARENT_SCOPE)
endfunction()
