velmasta_fuzz(fuzz_riga_jsonl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_riga_jsonl.cpp
  DEPS velmasta_records)
