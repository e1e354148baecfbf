/*
 * Builds and decodes compact index segments. aggiungi lower-cases each record's path into the
 * shared text basso_ and appends to extra_ only what cannot be derived from that text, with the
 * bits of Voce::forma recording which choices were made. record reverses those choices in the same
 * order. IndiceRicerca chains the segments and keeps each segment's first global position in
 * primi_, so a global record number reaches its segment by binary search.
 */
#include "search/indice_compatto.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/unicode.hpp"

namespace velmasta::search {

namespace {

// Bits of Voce::forma. aggiungi appends to extra_ in a fixed order (the original path or the
// capitals bitmap, then the name, then the extension), and record reads the bytes back in that
// same order.
enum Forma : std::uint8_t {
  HA_MODIFIED = 1,
  MAIUSCOLE = 2,            // the path is its lower-cased form with the capitals of a bitmap
  ORIGINALE = 4,            // the path is kept whole: 4 bytes of length, then the text
  NOME_EXTRA = 8,           // the name is not the end of the path
  NOME_BASSO_A_PARTE = 16,  // the lower-cased name follows the path in the region
  ESTENSIONE_EXTRA = 32,    // the extension is not the end of the lower-cased name
};

// Only A to Z. Any other capital that lower-casing changes makes solo_maiuscole_ascii fail, which
// sends the path to ORIGINALE.
char basso_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when the lower-cased text differs from the original only by ASCII capitals.
bool solo_maiuscole_ascii(std::string_view originale, std::string_view basso) {
  // A different byte length rules out the bitmap, because the bitmap needs the two texts to line
  // up byte for byte.
  if (originale.size() != basso.size()) return false;
  for (std::size_t i = 0; i < originale.size(); ++i) {
    if (originale[i] != basso[i] && basso_ascii(originale[i]) != basso[i]) return false;
  }
  return true;
}

bool finisce_con(std::string_view s, std::string_view fine) {
  return s.size() >= fine.size() && s.substr(s.size() - fine.size()) == fine;
}

// The largest value a 32-bit offset or length can hold.
constexpr std::uint64_t MASSIMO = std::numeric_limits<std::uint32_t>::max();

}  // namespace

bool SegmentoIndice::aggiungi(std::string_view path, std::string_view name,
                              std::string_view extension, std::uint64_t size,
                              std::optional<std::uint64_t> modified) {
  // Both starting sizes are taken before anything is appended; the offset into extra_ is where
  // this record's further bytes will begin.
  const std::size_t inizio = basso_.size();
  const std::size_t inizio_extra = extra_.size();
  unicode::aggiungi_minuscolo(basso_, path);
  const std::string_view percorso_basso(basso_.data() + inizio, basso_.size() - inizio);
  // A reused buffer, cleared for each record, so its capacity carries over between calls.
  nome_basso_.clear();
  unicode::aggiungi_minuscolo(nome_basso_, name);
  // Offsets and lengths are 32-bit; a segment's texts stay below 4 GiB.
  if (basso_.size() + nome_basso_.size() + 2 >= MASSIMO ||
      extra_.size() + path.size() + name.size() + extension.size() + 4 >= MASSIMO) {
    // Only basso_ has grown at this point, because extra_ is written after the check, so shrinking
    // basso_ back leaves the segment unchanged.
    basso_.resize(inizio);
    return false;
  }
  Voce v{};
  v.extra = static_cast<std::uint32_t>(inizio_extra);
  v.size = size;
  v.modified = modified.value_or(0);
  v.forma = modified ? HA_MODIFIED : 0;
  v.categoria = categoria_di_estensione(extension);
  v.lung_percorso = static_cast<std::uint32_t>(percorso_basso.size());
  v.lung_nome = static_cast<std::uint32_t>(name.size());
  v.lung_nome_basso = static_cast<std::uint32_t>(nome_basso_.size());
  v.lung_estensione = static_cast<std::uint32_t>(extension.size());

  // Three cases. A path whose lower-casing changes more than ASCII capitals is kept whole behind a
  // length prefix. "Docs/A.txt" gets a bitmap of (10+7)/8 = 2 bytes with bits 0 and 5 set. A path
  // that is already lower-case stores nothing.
  if (!solo_maiuscole_ascii(path, percorso_basso)) {
    v.forma |= ORIGINALE;
    auto lung = static_cast<std::uint32_t>(path.size());
    extra_.append(reinterpret_cast<const char*>(&lung), sizeof lung);
    extra_.append(path);
  } else if (percorso_basso != path) {
    v.forma |= MAIUSCOLE;
    std::size_t da = extra_.size();
    extra_.append((path.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < path.size(); ++i) {
      // Bit i%8 of byte i/8 marks position i as an ASCII capital; percorso_originale subtracts 32
      // at each marked position.
      if (path[i] != percorso_basso[i]) extra_[da + i / 8] |= static_cast<char>(1 << (i % 8));
    }
  }
  // When the path ends with the name, record takes the name as the path's last lung_nome bytes and
  // nothing is stored.
  if (!finisce_con(path, name)) {
    v.forma |= NOME_EXTRA;
    extra_.append(name);
  }
  // The extension is tested against the lower-cased name. Name "A.TXT" with extension "txt" is
  // derived from it, while extension "TXT" would be stored in extra_.
  if (!finisce_con(nome_basso_, extension)) {
    v.forma |= ESTENSIONE_EXTRA;
    extra_.append(extension);
  }
  // The lower-cased name joins the region only when it is not the tail of the lower-cased path;
  // nome_basso then reads it after the path and its "\n".
  if (!finisce_con(percorso_basso, nome_basso_)) {
    v.forma |= NOME_BASSO_A_PARTE;
    basso_.push_back('\n');
    basso_.append(nome_basso_);
  }
  // This closing "\n" is what fine_regione points to.
  basso_.push_back('\n');
  inizi_.push_back(static_cast<std::uint32_t>(inizio));
  voci_.push_back(v);
  return true;
}

void SegmentoIndice::riserva(std::size_t records, std::size_t byte_testo) {
  basso_.reserve(byte_testo);
  extra_.reserve(records * 16);
  inizi_.reserve(records);
  voci_.reserve(records);
}

std::size_t SegmentoIndice::fine_regione(std::size_t i) const {
  // Each region ends one byte before the next record's start, or, for the last record, one byte
  // before the end of the text.
  return (i + 1 < inizi_.size() ? inizi_[i + 1] : basso_.size()) - 1;
}

std::string_view SegmentoIndice::regione(std::size_t i) const {
  return std::string_view(basso_).substr(inizi_[i], fine_regione(i) - inizi_[i]);
}

std::string_view SegmentoIndice::nome_basso(std::size_t i) const {
  const Voce& v = voci_[i];
  std::string_view r = regione(i);
  // Skips the lower-cased path and the "\n" that separates it from the name.
  if (v.forma & NOME_BASSO_A_PARTE) return r.substr(v.lung_percorso + 1);
  return r.substr(v.lung_percorso - v.lung_nome_basso, v.lung_nome_basso);
}

std::optional<std::uint64_t> SegmentoIndice::modified(std::size_t i) const {
  const Voce& v = voci_[i];
  if (v.forma & HA_MODIFIED) return v.modified;
  return std::nullopt;
}

std::size_t SegmentoIndice::voce_a(std::size_t posizione, std::size_t da) const {
  // Galloping from `da`: hits are close together, so the gap is usually small.
  std::size_t passo = 1;
  std::size_t basso = da;
  std::size_t alto = da + 1;
  // The range [basso, alto) is widened in doubling steps while the start at alto is still at or
  // before posizione, and the final range is then binary searched. From da = 10 the probes are 11,
  // 12, 14, 18, 26 and so on. This returns the last record starting at or before posizione, so
  // inizi_[da] must not lie past posizione.
  while (alto < inizi_.size() && inizi_[alto] <= posizione) {
    basso = alto;
    alto = std::min(inizi_.size(), alto + passo);
    passo *= 2;
  }
  auto it = std::upper_bound(inizi_.begin() + static_cast<std::ptrdiff_t>(basso),
                             inizi_.begin() + static_cast<std::ptrdiff_t>(alto), posizione);
  return static_cast<std::size_t>(it - inizi_.begin()) - 1;
}

std::string SegmentoIndice::percorso_originale(const Voce& v, std::string_view basso) const {
  if (v.forma & ORIGINALE) {
    std::uint32_t lung;
    std::memcpy(&lung, extra_.data() + v.extra, sizeof lung);
    // The 4-byte length written by aggiungi precedes the original text.
    return extra_.substr(v.extra + sizeof lung, lung);
  }
  std::string out(basso);
  if (v.forma & MAIUSCOLE) {
    const char* bit = extra_.data() + v.extra;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Only ASCII letters were marked, so subtracting 32 turns each of them back into its
      // capital.
      if (bit[i / 8] & (1 << (i % 8))) out[i] = static_cast<char>(out[i] - 32);
    }
  }
  return out;
}

FileRecord SegmentoIndice::record(std::size_t i) const {
  const Voce& v = voci_[i];
  std::string_view basso = regione(i).substr(0, v.lung_percorso);
  FileRecord r;
  r.path = percorso_originale(v, basso);
  std::size_t extra = v.extra;
  // Skips what aggiungi wrote before the name. The bitmap's size follows from the path's length,
  // because a MAIUSCOLE path has the same length as its lower-cased form.
  if (v.forma & ORIGINALE) extra += sizeof(std::uint32_t) + r.path.size();
  if (v.forma & MAIUSCOLE) extra += (r.path.size() + 7) / 8;
  if (v.forma & NOME_EXTRA) {
    r.name = extra_.substr(extra, v.lung_nome);
    extra += v.lung_nome;
  } else {
    // The path's tail, as aggiungi found it ends with the name.
    r.name = r.path.substr(r.path.size() - v.lung_nome);
  }
  if (v.forma & ESTENSIONE_EXTRA) {
    r.extension = extra_.substr(extra, v.lung_estensione);
  } else {
    std::string_view nome = nome_basso(i);
    // The tail of the lower-cased name, so a derived extension comes back lower-cased.
    r.extension = nome.substr(nome.size() - v.lung_estensione);
  }
  r.size = v.size;
  r.modified = modified(i);
  return r;
}

IndiceRicerca::IndiceRicerca(const std::vector<FileRecord>& records) {
  std::vector<SegmentoIndice> segmenti;
  for (const FileRecord& r : records) {
    // A new segment starts every RECORD_PER_SEGMENTO records.
    if (segmenti.empty() || segmenti.back().size() == RECORD_PER_SEGMENTO) segmenti.emplace_back();
    if (!segmenti.back().aggiungi(r.path, r.name, r.extension, r.size, r.modified)) {
      // A full segment: the record opens the next one (a record that fills one alone is
      // beyond any path a file system has).
      segmenti.emplace_back();
      segmenti.back().aggiungi(r.path, r.name, r.extension, r.size, r.modified);
    }
  }
  *this = IndiceRicerca(std::move(segmenti));
}

IndiceRicerca::IndiceRicerca(std::vector<SegmentoIndice> segmenti) {
  for (auto& s : segmenti) {
    // Empty segments are left out, so every kept segment holds at least one record.
    if (s.empty()) continue;
    primi_.push_back(totale_);
    totale_ += s.size();
    segmenti_.push_back(std::move(s));
  }
}

FileRecord IndiceRicerca::record(std::size_t i) const {
  auto s =
      static_cast<std::size_t>(std::upper_bound(primi_.begin(), primi_.end(), i) - primi_.begin()) -
      1;
  return segmenti_[s].record(i - primi_[s]);
}

std::vector<FileRecord> IndiceRicerca::records() const {
  std::vector<FileRecord> out;
  out.reserve(size());
  for (const auto& s : segmenti_) {
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s.record(i));
  }
  return out;
}

}  // namespace velmasta::search
