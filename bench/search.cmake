# The whole-search benchmark. It needs all three searchers' hash_key in one
# program, so each searcher's own source is built once more here with its
# three functions renamed; the walk, the table and the kernels are the
# programs' own code.
foreach(searcher spooky spooky_xxh3 aes)
  add_library(bench_hash_key_${searcher} OBJECT ${PROJECT_SOURCE_DIR}/hashes/hash_key_${searcher}.cpp)
  target_compile_definitions(bench_hash_key_${searcher} PRIVATE
    hash_key=hash_key_${searcher}
    hash_key_batch=hash_key_batch_${searcher}
    prepare_hash_key=prepare_hash_key_${searcher})
  target_link_libraries(bench_hash_key_${searcher} PRIVATE project_options hash_batch xxh3_avx2 xxhash_dep)
endforeach()

add_executable(bench_search bench_search.cpp
  $<TARGET_OBJECTS:bench_hash_key_spooky>
  $<TARGET_OBJECTS:bench_hash_key_spooky_xxh3>
  $<TARGET_OBJECTS:bench_hash_key_aes>)
target_link_libraries(bench_search PRIVATE search_core hash_batch xxh3_avx2 xxhash_dep)
