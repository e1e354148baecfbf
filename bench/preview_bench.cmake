find_package(benchmark REQUIRED)
velmasta_bench(preview_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp
  DEPS velmasta_contenuto benchmark::benchmark)
