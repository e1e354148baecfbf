#pragma once

// Deterministic made-up names for the benchmarks: Italian and English words, some with
// accents, and file extensions mostly of known kinds.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// A fresh folder under /tmp for a benchmark's data; empty when none can be made.
inline std::string cartella_bench() {
  char modello[] = "/tmp/velmasta-bench-XXXXXX";
  if (::mkdtemp(modello) == nullptr) {
    std::perror("mkdtemp");
    return {};
  }
  return modello;
}

// N files over nested folders (up to six levels), paths of 40 to 140 bytes.
inline void costruisci_albero(const std::string& radice, std::size_t n) {
  Casuale c(42);
  std::vector<std::string> cartelle{radice};
  std::vector<int> profondita{0};
  std::size_t numero_cartelle = std::max<std::size_t>(1, n / 30);
  for (std::size_t i = 1; i < numero_cartelle; ++i) {
    // Mostly below one of the latest folders, so the tree grows deep as well as wide.
    std::size_t finestra = std::min<std::size_t>(cartelle.size(), 8);
    std::size_t genitore =
        c.sotto(4) == 0 ? c.sotto(cartelle.size()) : cartelle.size() - 1 - c.sotto(finestra);
    if (profondita[genitore] >= 6 || cartelle[genitore].size() > 90) genitore = 0;
    std::string nome = std::string(parola(c)) + " " + std::to_string(i);
    cartelle.push_back(cartelle[genitore] + "/" + nome);
    profondita.push_back(profondita[genitore] + 1);
    ::mkdir(cartelle.back().c_str(), 0755);
  }
  std::string zeri(100, 'x');
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& cartella = cartelle[c.sotto(cartelle.size())];
    std::size_t lunghezza = 40 + c.sotto(101);
    std::size_t spazio = lunghezza > cartella.size() + 12 ? lunghezza - cartella.size() - 1 : 11;
    std::string percorso = cartella + "/" + std::to_string(i) + nome_file(c, spazio);
    int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (::write(fd, zeri.data(), i % 100) < 0) std::perror("write");
    ::close(fd);
  }
}

}  // namespace velmasta::bench
