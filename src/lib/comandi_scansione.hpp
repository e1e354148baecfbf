#pragma once

// The scan and plan file commands, and the scan result that plan building reads back.

#include <string>
#include <vector>

#include "lib/comandi.hpp"
#include "organizer/piano.hpp"
#include "search/file_record.hpp"

namespace velmasta::lib {

// The saved scan result in the data folder.
inline constexpr const char* FILE_SCANSIONE = "index.json";

Risposta scan_paths(const Applicazione& app, const std::vector<std::string>& radici);
// The configured scope (the drive roots for the whole computer), the destination excluded.
Risposta scan_ambito(const Applicazione& app);
Risposta list_drives(const Applicazione& app);
// Stores the records as "index.json": two-space indent, no final newline.
Risposta save_index(const Applicazione& app, const std::vector<search::FileRecord>& file);
Risposta save_plan(const Applicazione& app, const organizer::PianoVelmasto& piano);

}  // namespace velmasta::lib
