# The whole-search benchmark, over every hash of the registry
# (lib/hashes/registry.h); the walk, the table and the kernels are the programs'
# own code.
add_executable(bench_search bench_search.cpp child_process.cpp processor_name.cpp)
target_link_libraries(bench_search PRIVATE search_core hash_registry)
# Its plug-in rows load our SpookyHash as the tests build it into a library.
target_link_libraries(bench_search PRIVATE plugin_hash)
target_compile_definitions(bench_search PRIVATE SPOOKY_PLUGIN_PATH="$<TARGET_FILE:spooky_plugin>"
                                                SPOOKY_CHILDREN_PLUGIN_PATH="$<TARGET_FILE:spooky_children_plugin>")
add_dependencies(bench_search spooky_plugin spooky_children_plugin)
