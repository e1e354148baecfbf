# The command driver, a program of the tests only (not installed), and where the tests find it.
add_executable(velmasta-comandi ${PROJECT_SOURCE_DIR}/tests/tools/velmasta-comandi.cpp)
target_link_libraries(velmasta-comandi PRIVATE velmasta_lib)
set_target_properties(velmasta-comandi PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
if(TARGET test_lib)
  add_dependencies(test_lib velmasta-comandi)
  target_compile_definitions(test_lib PRIVATE VELMASTA_COMANDI="$<TARGET_FILE:velmasta-comandi>")
endif()
