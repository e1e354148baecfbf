# cmake -DDIR=<folder> -DOUT=<file.cpp> -P genera_risorse.cmake
# Writes the files of DIR as a table of embedded assets, keyed "/" + relative path, in key
# order. The output is rewritten only when it changes, so an unchanged interface compiles
# nothing again.
set(voci "")
if(IS_DIRECTORY "${DIR}")
  file(GLOB_RECURSE files RELATIVE "${DIR}" LIST_DIRECTORIES false "${DIR}/*")
  list(SORT files)
  foreach(rel IN LISTS files)
    file(READ "${DIR}/${rel}" hex HEX)
    file(SIZE "${DIR}/${rel}" size)
    # Every byte escaped: the next character of a literal is then never a hex digit.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" esc "${hex}")
    string(APPEND voci "    {\"/${rel}\", std::string_view(\"${esc}\", ${size})},\n")
  endforeach()
endif()
set(testo "// Generated from ${DIR}: do not edit.\n#include \"lib/risorse.hpp\"\n\n")
string(APPEND testo "namespace velmasta::lib {\nnamespace {\nconst Risorsa RISORSE[] = {\n${voci}")
string(APPEND testo "    {\"\", {}},\n};\n}  // namespace\n\n")
string(APPEND testo "std::span<const Risorsa> risorse_incorporate() {\n")
string(APPEND testo "  return std::span<const Risorsa>(RISORSE, std::size(RISORSE) - 1);\n}\n\n")
string(APPEND testo "}  // namespace velmasta::lib\n")
file(WRITE "${OUT}.tmp" "${testo}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
