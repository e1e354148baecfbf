// The fast reader of the search index against the program's strict reader: both accept the
// same texts and read the same records; a search over what was read never fails.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/file_record.hpp"
#include "search/lettore_indice.hpp"
#include "search/ricerca.hpp"

using namespace velmasta;
using namespace velmasta::search;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  std::string_view testo(reinterpret_cast<const char*>(dati), n);
  auto rigoroso = deserializza_lista_file_record_testo(testo);
  auto veloce = leggi_indice_compatto(testo);
  if (rigoroso.has_value() != veloce.has_value()) __builtin_trap();
  if (!rigoroso) return 0;
  if (veloce->records() != *rigoroso) __builtin_trap();
  // A query made of the first record's whole path (plain ASCII, no white space) finds it.
  if (!rigoroso->empty()) {
    const std::string& path = rigoroso->front().path;
    bool semplice = !path.empty();
    for (unsigned char c : path) semplice = semplice && c > 0x20 && c < 0x80;
    if (semplice && cerca_nell_indice(*veloce, path, {}).empty()) __builtin_trap();
  }
  return 0;
}
