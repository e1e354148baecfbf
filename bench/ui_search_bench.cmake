# ui_search_bench: the search section of the built page (velmasta_ui) in Debian's Chromium against
# a stubbed program; bench/ui_search_bench.mjs, started by a small launcher in build/bench.
find_program(VELMASTA_NODE node ${VELMASTA_NODE_HINTS} REQUIRED)
set(VELMASTA_UI_BENCH ${CMAKE_BINARY_DIR}/bench/ui_search_bench)
file(CONFIGURE OUTPUT ${VELMASTA_UI_BENCH} CONTENT
  "#!/bin/sh\nexec \"@VELMASTA_NODE@\" \"@CMAKE_CURRENT_LIST_DIR@/ui_search_bench.mjs\" \"@VELMASTA_UI_DIR@\" \"$@\"\n"
  @ONLY)
file(CHMOD ${VELMASTA_UI_BENCH} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
