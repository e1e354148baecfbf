find_package(benchmark REQUIRED)
find_package(ZLIB REQUIRED)
# The files that claim more pixels than they hold are made by the preview tests' own fixtures.
velmasta_bench(preview_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp
          ${PROJECT_SOURCE_DIR}/tests/contenuto/fixture.cpp
  DEPS velmasta_contenuto benchmark::benchmark ZLIB::ZLIB)
target_include_directories(preview_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
