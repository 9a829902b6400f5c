# The whole-search benchmark. It needs all three searchers' hash_key in one
# program: searcher_hash_keys (hashes/) is each searcher's own source built
# once more with its three functions renamed; the walk, the table and the
# kernels are the programs' own code.
add_executable(bench_search bench_search.cpp child_process.cpp)
target_link_libraries(bench_search PRIVATE search_core searcher_hash_keys)
