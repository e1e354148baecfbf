if(TARGET velmasta_shell)
  velmasta_bench(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
                 DEPS velmasta_shell velmasta_interfaccia)
  target_include_directories(startup_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(startup_bench PRIVATE
    VELMASTA_SESSIONE="${PROJECT_SOURCE_DIR}/tests/shell/sessione-grafica.sh")
endif()
