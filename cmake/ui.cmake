# The web interface: `velmasta_ui` builds ui/ into ui/dist with npm whenever its sources
# change (the packages come from scripts/install-deps), and its own checks are CTest tests
# labelled ui. What embeds ui/dist depends on the target and on VELMASTA_UI_STAMP.
# When the PATH has no Node.js recent enough, scripts/install-deps installs one of its own in
# scripts/node/bin, with an npm that runs under it: from then on that one is found first.
set(VELMASTA_NODE_BIN ${PROJECT_SOURCE_DIR}/scripts/node/bin)
set(VELMASTA_NODE_HINTS)
if(EXISTS ${VELMASTA_NODE_BIN}/node)
  set(VELMASTA_NODE_HINTS HINTS ${VELMASTA_NODE_BIN})
endif()
find_program(VELMASTA_NPM npm ${VELMASTA_NODE_HINTS})
if(NOT VELMASTA_NPM)
  message(FATAL_ERROR "npm not found: the web interface needs Node.js 20.19 or later; run scripts/install-deps")
endif()

set(VELMASTA_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(VELMASTA_UI_DIST ${VELMASTA_UI_DIR}/dist)
set(VELMASTA_UI_STAMP ${CMAKE_BINARY_DIR}/ui/dist.stamp)

file(GLOB_RECURSE VELMASTA_UI_SOURCES CONFIGURE_DEPENDS
     ${VELMASTA_UI_DIR}/src/* ${VELMASTA_UI_DIR}/public/*)
list(FILTER VELMASTA_UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
list(APPEND VELMASTA_UI_SOURCES
     ${VELMASTA_UI_DIR}/index.html ${VELMASTA_UI_DIR}/package.json
     ${VELMASTA_UI_DIR}/package-lock.json ${VELMASTA_UI_DIR}/vite.config.ts
     ${VELMASTA_UI_DIR}/tsconfig.json)

add_custom_command(
  OUTPUT ${VELMASTA_UI_STAMP}
  COMMAND ${VELMASTA_NPM} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${VELMASTA_UI_STAMP}
  WORKING_DIRECTORY ${VELMASTA_UI_DIR}
  DEPENDS ${VELMASTA_UI_SOURCES}
  COMMENT "Building the web interface (ui/dist)"
  VERBATIM)
add_custom_target(velmasta_ui ALL DEPENDS ${VELMASTA_UI_STAMP})

# velmasta_ui_test(NAME npm-script): one check of ui/, run by npm in ui/.
function(velmasta_ui_test name script)
  add_test(NAME ui_${name} COMMAND ${VELMASTA_NPM} run --silent ${script}
           WORKING_DIRECTORY ${VELMASTA_UI_DIR})
  set_tests_properties(ui_${name} PROPERTIES LABELS ui ENVIRONMENT "NO_COLOR=1;FORCE_COLOR=0")
endfunction()

velmasta_ui_test(typecheck typecheck)
velmasta_ui_test(lint lint)
velmasta_ui_test(vitest test)
velmasta_ui_test(playwright e2e)
# The browser tests load the built page; two browsers at a time are enough on a shared machine.
set_tests_properties(ui_playwright PROPERTIES PROCESSORS 2 TIMEOUT 1800)
