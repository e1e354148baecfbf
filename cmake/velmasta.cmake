# velmasta_area(NAME SOURCES... DEPS libs...): one static library per area, named velmasta_<NAME>.
function(velmasta_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(velmasta_${name} STATIC ${A_SOURCES})
  target_include_directories(velmasta_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velmasta_${name} PUBLIC ${A_DEPS})
endfunction()

# velmasta_test(AREA NAME SOURCES... DEPS libs...): a GoogleTest program labelled with its area.
function(velmasta_test area name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} velmasta_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS ${area} DISCOVERY_TIMEOUT 60)
endfunction()

# velmasta_bench(NAME SOURCES... DEPS libs...): a benchmark program in bench/.
function(velmasta_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

include(GoogleTest)

# velmasta_fuzz(NAME SOURCES... DEPS libs...): a libFuzzer program in fuzz/, built only with
# VELMASTA_FUZZ (clang); scripts/fuzz-smoke runs every one of them.
function(velmasta_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# velmasta_test_cartella(AREA): every test_*.cpp of the current folder is one test program,
# test_AREA, linked with the area's library; the folder's *.cmake files add the further programs
# its tests use. A macro, so that what those files set stays visible to the folder.
macro(velmasta_test_cartella area)
  file(GLOB _velmasta_test_${area} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  if(_velmasta_test_${area})
    velmasta_test(${area} test_${area} SOURCES ${_velmasta_test_${area}} DEPS velmasta_${area})
  endif()
  file(GLOB _velmasta_extra_${area} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(_velmasta_file IN LISTS _velmasta_extra_${area})
    include(${_velmasta_file})
  endforeach()
endmacro()
