# The real program driven through WebKitWebDriver (npm packages of tests/e2e, installed by
# scripts/install-deps), in a graphical session of its own.
add_test(NAME e2e COMMAND ${SESSIONE} ${VELMASTA_NPM} run --silent e2e
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 1200 PROCESSORS 2
  ENVIRONMENT "VELMASTA_PROGRAMMA=$<TARGET_FILE:velmasta>;VELMASTA_GESTORE_FILE=$<TARGET_FILE:gestore-file-finto>;VELMASTA_FINESTRA_X=$<TARGET_FILE:finestra-x>;NO_COLOR=1")
