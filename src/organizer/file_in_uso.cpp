/*
 * Decides which scanned files may be moved now. Lock and partial-download names are dropped at
 * once. Every other file is dropped when its metadata cannot be read, or when the metadata shows a
 * write or change less than ATTESA_STABILE before the clock's reading. The clock is read once per
 * file, after that file's metadata.
 */
#include "organizer/file_in_uso.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/unicode.hpp"
#include "platform/file.hpp"

namespace velmasta::organizer {

namespace stdfs = std::filesystem;

bool is_file_temporaneo(const stdfs::path& percorso) {
  stdfs::path nome = percorso.filename();
  if (nome.empty() || nome == "." || nome == "..") return false;
  // Lower-cased first, so "~$Doc.DOCX" and "a.TMP" match like their lower-case forms.
  std::string basso = unicode::minuscolo(fs::testo_percorso(nome));
  if (basso.starts_with("~$")) return true;
  auto punto = basso.rfind('.');
  // A name with no dot, or only a leading one such as ".tmp", has no extension here and is not
  // temporary.
  if (punto == std::string::npos || punto == 0) return false;
  static constexpr std::array<std::string_view, 5> temporanee = {"tmp", "part", "partial",
                                                                 "download", "crdownload"};
  std::string_view estensione = std::string_view(basso).substr(punto + 1);
  return std::find(temporanee.begin(), temporanee.end(), estensione) != temporanee.end();
}

bool is_in_uso(const fs::Metadati& m, std::chrono::system_clock::time_point adesso) {
  using namespace std::chrono;
  const auto ora = floor<seconds>(adesso.time_since_epoch()).count();
  auto recente = [&](timespec t) {
    // Far from now either way, and never a time that would overflow the clock's range.
    if (t.tv_sec < ora - 60 || t.tv_sec > ora + 60) return false;
    auto istante = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
    // Example with now at 100 s: a write at 97 s is 3 s old and counts as in use; one at 95 s is
    // exactly 5 s old and does not; one at 101 s never does.
    return istante <= adesso && adesso - istante < ATTESA_STABILE;
  };
  return recente(m.modifica) || recente(m.cambio);
}

std::vector<search::FileRecord> togli_file_in_uso(
    std::vector<search::FileRecord> file,
    const std::function<std::chrono::system_clock::time_point()>& orologio,
    fs::OperazioniFile& ops) {
  std::erase_if(file, [&](const search::FileRecord& f) {
    if (is_file_temporaneo(f.path)) return true;
    // false reads the entry itself, not a link's target; an unreadable entry is dropped just like
    // one in use.
    auto m = ops.stato(f.path, false);
    return !m || is_in_uso(*m, orologio());
  });
  return file;
}

}  // namespace velmasta::organizer
