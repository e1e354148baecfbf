# velmasta_risorse(NAME DIR folder [DEPENDS target]): a static library NAME holding the files of
# the folder as the embedded asset table of lib/risorse.hpp. The table is generated at every
# build (the folder's files are known only once it is built) and rewritten only when it changes.
function(velmasta_risorse name)
  cmake_parse_arguments(R "" "DIR" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_target(${name}_genera
    COMMAND ${CMAKE_COMMAND} -DDIR=${R_DIR} -DOUT=${out} -P ${PROJECT_SOURCE_DIR}/cmake/genera_risorse.cmake
    BYPRODUCTS ${out}
    COMMENT "Embedding ${R_DIR}"
    VERBATIM)
  # The interface's build target may be defined after this call: look for it at the end.
  foreach(d IN LISTS R_DEPENDS)
    # Variables in a deferred call are read when it runs: pass the values now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _velmasta_risorse_dopo [[${name}_genera]] [[${d}]])")
  endforeach()
  add_library(${name} STATIC ${out})
  add_dependencies(${name} ${name}_genera)
  target_link_libraries(${name} PUBLIC velmasta_lib)
endfunction()

function(_velmasta_risorse_dopo generatore dipendenza)
  if(TARGET ${dipendenza})
    add_dependencies(${generatore} ${dipendenza})
  endif()
endfunction()
