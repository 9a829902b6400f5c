# The whole-search benchmark, over every hash of the registry
# (hashes/registry.h); the walk, the table and the kernels are the programs'
# own code.
add_executable(bench_search bench_search.cpp)
target_link_libraries(bench_search PRIVATE search_core hash_registry)
