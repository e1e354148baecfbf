#pragma once

// Fast readers of a list of FileRecord from its text: "indice_ricerca.json", the one large file
// read at every start, and the records a command receives. They hold to the same strict rules
// as the program's JSON reader with the record reader of FileRecord: one array of records and
// nothing after it but white space, valid UTF-8, no key given twice in any object, the
// record's typed members, unknown members skipped whatever valid JSON they hold. A large text
// is read in parts on several threads.

#include <optional>
#include <string_view>
#include <vector>

#include "search/file_record.hpp"
#include "search/indice_compatto.hpp"

namespace velmasta::search {

// None when the text is not a valid list of records (the strict reader then tells why).
std::optional<IndiceRicerca> leggi_indice_compatto(std::string_view testo);
std::optional<std::vector<FileRecord>> leggi_lista_file_record(std::string_view testo);

}  // namespace velmasta::search
