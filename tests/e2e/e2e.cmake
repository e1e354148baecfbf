# The program again, as version 1.0.7: the build that the self-update test signs and installs.
get_target_property(VELMASTA_FONTI_SHELL velmasta_shell SOURCES)
add_library(velmasta_shell_1_0_7 OBJECT ${VELMASTA_FONTI_SHELL})
target_compile_definitions(velmasta_shell_1_0_7 PUBLIC VELMASTA_VERSIONE="1.0.7")
target_link_libraries(velmasta_shell_1_0_7 PUBLIC velmasta_lib velmasta_aggiornamento PkgConfig::SHELL_GUI)
add_executable(velmasta-1.0.7 ${PROJECT_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(velmasta-1.0.7 PRIVATE velmasta_shell_1_0_7 velmasta_interfaccia)
set_target_properties(velmasta-1.0.7 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e)

# The real program driven through WebKitWebDriver (npm packages of tests/e2e, installed by
# scripts/install-deps), in a graphical session of its own.
add_test(NAME e2e COMMAND ${SESSIONE} ${VELMASTA_NPM} run --silent e2e
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 1800 PROCESSORS 2 RESOURCE_LOCK porta-1420
  ENVIRONMENT "VELMASTA_PROGRAMMA=$<TARGET_FILE:velmasta>;VELMASTA_PROGRAMMA_NUOVO=$<TARGET_FILE:velmasta-1.0.7>;VELMASTA_GESTORE_FILE=$<TARGET_FILE:gestore-file-finto>;VELMASTA_FINESTRA_X=$<TARGET_FILE:finestra-x>;VELMASTA_TRAY_FINTO=$<TARGET_FILE:tray-finto>;VELMASTA_SPOSTAMENTO_TRATTENUTO=$<TARGET_FILE:spostamento-trattenuto>;NO_COLOR=1")
