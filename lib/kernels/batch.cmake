# Batch kernels of the hashes under test. Each wide kernel is the only source
# built with its own instruction set, so none of its instructions can reach
# code that runs before batch_select.cpp has checked the processor.
add_library(hash_batch STATIC
  ${CMAKE_CURRENT_LIST_DIR}/batch_select.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_portable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_spooky_avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_spooky_avx512.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_aes_aesni.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_aes_vaes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_aes_vaes512.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xxh3_from_parent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xxh3_children_avx512.cpp)
# The SpookyHash kernel's state loads must stay loads into registers: turned
# into calls of memcpy they slow every key.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/batch_spooky_avx2.cpp PROPERTIES COMPILE_OPTIONS
                            "-mavx2;-fno-tree-loop-distribute-patterns")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/batch_spooky_avx512.cpp PROPERTIES COMPILE_OPTIONS
                            "-mavx2;-mavx512f;-mavx512vl;-fno-tree-loop-distribute-patterns")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/batch_aes_aesni.cpp PROPERTIES COMPILE_OPTIONS "-maes;-mavx2")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/batch_aes_vaes.cpp PROPERTIES COMPILE_OPTIONS "-maes;-mavx2;-mvaes")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/batch_aes_vaes512.cpp PROPERTIES COMPILE_OPTIONS
                            "-maes;-mavx2;-mavx512f;-mavx512bw;-mvaes")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/xxh3_children_avx512.cpp PROPERTIES COMPILE_OPTIONS
                            "-mavx2;-mavx512f;-mavx512dq")
target_link_libraries(hash_batch PUBLIC project_options spooky_hash aes_hash cpu_features)
# The XXH3 kernels take the installed header's secret and constants in its
# inline mode: its include path only, so that no searcher links the library
# for them.
target_include_directories(hash_batch SYSTEM PRIVATE $<TARGET_PROPERTY:xxhash_dep,INTERFACE_INCLUDE_DIRECTORIES>)
