velmasta_bench(index_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/index_bench.cpp DEPS velmasta_search)
