velmasta_bench(comandi_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/comandi_bench.cpp DEPS velmasta_lib)
