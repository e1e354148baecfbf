#pragma once

// Deterministic made-up names for the benchmarks: Italian and English words, some with
// accents, and file extensions mostly of known kinds.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmasta::bench {

// A small fast generator, the same sequence on every machine.
class Casuale {
 public:
  explicit Casuale(std::uint64_t seme) : stato_(seme * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t operator()() {
    stato_ ^= stato_ << 13;
    stato_ ^= stato_ >> 7;
    stato_ ^= stato_ << 17;
    return stato_;
  }
  // Uniform in [0, n).
  std::size_t sotto(std::size_t n) { return static_cast<std::size_t>((*this)() % n); }

 private:
  std::uint64_t stato_;
};

inline constexpr std::array<std::string_view, 80> PAROLE = {
    "fattura",  "Contratto",  "progetto", "Relazione", "bilancio",   "preventivo",
    "verbale",  "Foto",       "vacanze",  "mare",      "montagna",   "famiglia",
    "scuola",   "lavoro",     "clienti",  "Archivio",  "documenti",  "musica",
    "report",   "invoice",    "meeting",  "Notes",     "budget",     "holiday",
    "summer",   "draft",      "final",    "Photos",    "backup",     "scan",
    "ricevuta", "Perché",     "città",    "caffè",     "università", "attività",
    "Natale",   "compleanno", "Milano",   "Roma",      "Torino",     "2021",
    "2022",     "2023",       "2024",     "Übersicht", "résumé",     "année",
    "Napoli",   "ufficio",    "Spesa",    "banca",     "tasse",      "assicurazione",
    "medico",   "auto",       "casa",     "affitto",   "bollette",   "Curriculum",
    "lettera",  "domanda",    "offerta",  "ordine",    "Catalogo",   "listino",
    "manuale",  "guida",      "ricette",  "viaggio",   "Parigi",     "Londra",
    "wedding",  "party",      "friends",  "kids",      "garden",     "Work",
    "personal", "old"};

inline constexpr std::array<std::string_view, 20> ESTENSIONI = {
    "pdf", "jpg",  "docx", "xlsx", "png", "txt", "mp3", "JPG", "mp4", "zip",
    "csv", "pptx", "odt",  "heic", "PDF", "md",  "exe", "tmp", "tif", "py"};

inline std::string_view parola(Casuale& c) { return PAROLE[c.sotto(PAROLE.size())]; }

// A file name of at most about `lunghezza` bytes, whole words only; most extensions are of
// known kinds.
inline std::string nome_file(Casuale& c, std::size_t lunghezza) {
  std::string nome(parola(c));
  for (;;) {
    std::string_view p = parola(c);
    if (nome.size() + 1 + p.size() + 5 > lunghezza) break;
    nome += c.sotto(3) == 0 ? ' ' : '_';
    nome += p;
  }
  nome += '.';
  nome += ESTENSIONI[c.sotto(ESTENSIONI.size())];
  return nome;
}

}  // namespace velmasta::bench
