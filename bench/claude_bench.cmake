velmasta_bench(claude_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/claude_bench.cpp
               DEPS velmasta_claude velmasta_testsupport)
