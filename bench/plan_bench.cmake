velmasta_bench(plan_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/plan_bench.cpp DEPS velmasta_organizer)
