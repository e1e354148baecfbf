velmasta_bench(scan_vs_find SOURCES ${CMAKE_CURRENT_LIST_DIR}/scan_vs_find.cpp DEPS velmasta_search)
