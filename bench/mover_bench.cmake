velmasta_bench(mover_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mover_bench.cpp DEPS velmasta_organizer)
