velmasta_fuzz(fuzz_messaggio_ponte
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_messaggio_ponte.cpp
  DEPS velmasta_lib)
