# cmake -D TEST_RESOURCES_FILE=FILE -P require_test_resources.cmake, as a
# test with a resource group: CTest names the resources it gave a test in the
# test's environment only when it runs with a resources file.
if(NOT DEFINED ENV{CTEST_RESOURCE_GROUP_COUNT})
  message(FATAL_ERROR "ctest runs without its resources file, so nothing keeps the tests that hold the search's "
                      "1.5 GiB table from running all at once: run `ctest --preset PRESET`, or hand ctest "
                      "${TEST_RESOURCES_FILE} as its resources file")
endif()
