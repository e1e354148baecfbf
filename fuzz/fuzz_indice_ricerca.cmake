velmasta_fuzz(fuzz_indice_ricerca
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_indice_ricerca.cpp
  DEPS velmasta_search)
