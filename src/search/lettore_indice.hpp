#pragma once

// A fast reader of "indice_ricerca.json", the one large file read at every start. It builds
// the compact index straight from the text and holds to the same strict rules as the
// program's JSON reader with the record reader of FileRecord: one array of records and
// nothing after it but white space, valid UTF-8, no key given twice in any object, the
// record's typed members, unknown members skipped whatever valid JSON they hold.

#include <optional>
#include <string_view>

#include "search/indice_compatto.hpp"

namespace velmasta::search {

// None when the text is not a valid list of records.
std::optional<IndiceRicerca> leggi_indice_compatto(std::string_view testo);

}  // namespace velmasta::search
