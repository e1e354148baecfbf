#pragma once

// The scan's records: one file of a known kind, and the result of a scan.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"

namespace velmasta::search {

struct FileRecord {
  std::string path;
  std::string name;
  std::string extension;  // lower-cased, without the dot
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;  // Unix seconds; absent before 1970
  bool operator==(const FileRecord&) const = default;
};

struct EsitoScansione {
  std::vector<FileRecord> file;                  // walk order
  std::set<std::string> estensioni_sconosciute;  // ascending byte order
  bool operator==(const EsitoScansione&) const = default;
};

// The JSON object, members in declaration order; an absent `modified` is null.
json::Valore file_record_in_json(const FileRecord& r);
json::Valore lista_file_record_in_json(const std::vector<FileRecord>& lista);

std::string serializza_file_record(const FileRecord& r);         // compact
std::string serializza_file_record_esteso(const FileRecord& r);  // two-space indent
// A whole list, byte for byte as the JSON writers write lista_file_record_in_json, without
// building the value: compact (a reply, the search index) and with two-space indent. The text
// keeps room for a few more bytes, so that a reply's envelope is added without a copy.
std::string serializza_lista_file_record(const std::vector<FileRecord>& lista);
std::string serializza_lista_file_record_estesa(const std::vector<FileRecord>& lista);

Esito<FileRecord> deserializza_file_record_valore(const json::Valore& v);
Esito<FileRecord> deserializza_file_record_testo(std::string_view testo);

// A list is refused as a whole when one element is refused.
Esito<std::vector<FileRecord>> deserializza_lista_file_record_valore(const json::Valore& v);
Esito<std::vector<FileRecord>> deserializza_lista_file_record_testo(std::string_view testo);

}  // namespace velmasta::search
