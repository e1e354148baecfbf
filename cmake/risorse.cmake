# velmasta_risorse(NAME DIR folder [STAMP file] [DEPENDS target...]): a static library NAME
# holding the files of the folder as the embedded asset table of lib/risorse.hpp. The table is
# generated again only when the folder may have changed: when STAMP, the file that the folder's
# own build touches, is newer (a built folder's file names are known only once it is built), or,
# without STAMP, when a file of the folder changed. It is rewritten only when it changes, so an
# unchanged folder compiles nothing again.
function(velmasta_risorse name)
  cmake_parse_arguments(R "" "DIR;STAMP" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(R_STAMP)
    set(ingressi ${R_STAMP})
  else()
    file(GLOB_RECURSE ingressi CONFIGURE_DEPENDS ${R_DIR}/*)
  endif()
  set(generatore ${PROJECT_SOURCE_DIR}/cmake/genera_risorse.cmake)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${R_DIR} -DOUT=${out} -P ${generatore}
    DEPENDS ${ingressi} ${generatore}
    COMMENT "Embedding ${R_DIR}"
    VERBATIM)
  add_library(${name} STATIC ${out})
  # The folder's build target may be defined after this call: look for it at the end.
  foreach(d IN LISTS R_DEPENDS)
    # Variables in a deferred call are read when it runs: pass the values now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _velmasta_risorse_dopo [[${name}]] [[${d}]])")
  endforeach()
  target_link_libraries(${name} PUBLIC velmasta_lib)
endfunction()

function(_velmasta_risorse_dopo libreria dipendenza)
  if(TARGET ${dipendenza})
    add_dependencies(${libreria} ${dipendenza})
  endif()
endfunction()
