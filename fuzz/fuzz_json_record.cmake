velmasta_fuzz(fuzz_json_record
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_json_record.cpp
  DEPS velmasta_records)
