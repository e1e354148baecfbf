#pragma once

// Files still in use stay where they are until they settle: the settle time that the watch
// waits for and the pass respects, and the names of files that are only on their way.

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/operazioni_file.hpp"
#include "search/file_record.hpp"

namespace velmasta::organizer {

// How long a file must have been left alone, neither written nor changed, before it is moved.
inline constexpr std::chrono::seconds ATTESA_STABILE{5};

// Office lock files ("~$...") and the partial files of downloads.
bool is_file_temporaneo(const std::filesystem::path& percorso);

// True when the file was written or changed less than ATTESA_STABILE before `adesso`, as the
// watch counts it. A time after `adesso` is no sign of use (a clock set wrong, an archive's
// dates).
bool is_in_uso(const fs::Metadati& m, std::chrono::system_clock::time_point adesso);

// The files that may be moved now, in their order. The others wait, silently, for a later pass,
// which the watch starts once they have settled: temporary names, files in use, and files whose
// metadata cannot be read (nothing can be told of them). The entry itself is read, never what
// a link points at. The clock is read after each file's metadata, so that a file written while
// the list is gone through counts as in use, not as dated in the future.
std::vector<search::FileRecord> togli_file_in_uso(
    std::vector<search::FileRecord> file,
    const std::function<std::chrono::system_clock::time_point()>& orologio,
    fs::OperazioniFile& ops);

}  // namespace velmasta::organizer
