#include "organizer/chiave_cartella.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/unicode.hpp"

namespace velmasta::organizer {

namespace {

std::vector<std::string_view> dividi(std::string_view testo, std::string_view separatori) {
  std::vector<std::string_view> pezzi;
  std::size_t inizio = 0;
  while (inizio <= testo.size()) {
    std::size_t fine = testo.find_first_of(separatori, inizio);
    if (fine == std::string_view::npos) fine = testo.size();
    if (fine > inizio) pezzi.push_back(testo.substr(inizio, fine - inizio));
    inizio = fine + 1;
  }
  return pezzi;
}

std::string unisci(const std::vector<std::string>& pezzi, std::string_view separatore) {
  std::string out;
  for (const auto& p : pezzi) {
    if (!out.empty()) out += separatore;
    out += p;
  }
  return out;
}

// The Latin-1 vowels with grave, acute, circumflex or diaeresis (second byte after 0xC3) that
// the key folds; ã, å, õ, ø and the rest stay.
char vocale_base(unsigned char secondo) {
  switch (secondo) {
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA4:
      return 'a';
    case 0xA8:
    case 0xA9:
    case 0xAA:
    case 0xAB:
      return 'e';
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF:
      return 'i';
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xB6:
      return 'o';
    case 0xB9:
    case 0xBA:
    case 0xBB:
    case 0xBC:
      return 'u';
    default:
      return 0;
  }
}

std::string piega_caratteri(std::string_view minuscolo) {
  std::string out;
  out.reserve(minuscolo.size());
  for (std::size_t i = 0; i < minuscolo.size(); ++i) {
    char c = minuscolo[i];
    if (c == '\\') {
      out += '/';
    } else if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < minuscolo.size() &&
               vocale_base(static_cast<unsigned char>(minuscolo[i + 1])) != 0) {
      out += vocale_base(static_cast<unsigned char>(minuscolo[++i]));
    } else {
      out += c;
    }
  }
  return out;
}

// The piece's words (runs without Unicode white space) joined by one blank.
std::string compatta_spazi(std::string_view pezzo) {
  std::string out;
  bool spazio_in_attesa = false;
  std::size_t i = 0;
  while (i < pezzo.size()) {
    std::size_t inizio = i;
    UChar32 c;
    U8_NEXT(pezzo.data(), i, pezzo.size(), c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      spazio_in_attesa = !out.empty();
      continue;
    }
    if (spazio_in_attesa) out += ' ';
    spazio_in_attesa = false;
    out.append(pezzo.substr(inizio, i - inizio));
  }
  return out;
}

// `pezzi_chiave_cartella`: the "/" pieces of the folded key, blanks collapsed, empty dropped.
std::vector<std::string> pezzi_chiave_cartella(std::string_view piegata) {
  std::vector<std::string> pezzi;
  for (auto p : dividi(piegata, "/")) {
    std::string compatto = compatta_spazi(p);
    if (!compatto.empty()) pezzi.push_back(std::move(compatto));
  }
  return pezzi;
}

// `pezzi_cartella_nuova`: the "/" pieces, each trimmed, empty dropped.
std::vector<std::string> pezzi_cartella_nuova(std::string_view testo) {
  std::vector<std::string> pezzi;
  for (auto p : dividi(testo, "/")) {
    auto rifilato = unicode::rifila(p);
    if (!rifilato.empty()) pezzi.emplace_back(rifilato);
  }
  return pezzi;
}

}  // namespace

std::vector<std::string_view> dividi_componenti(std::string_view percorso) {
  return dividi(percorso, "/\\");
}

std::string chiave_cartella(std::string_view testo) {
  std::string piegata = piega_caratteri(unicode::minuscolo(unicode::rifila(testo)));
  return unisci(pezzi_chiave_cartella(piegata), "/");
}

std::string nome_cartella_nuova(std::string_view destinazione) {
  // "\" is one byte and never part of a longer UTF-8 sequence, so bytewise replacing is safe.
  std::string barre(unicode::rifila(destinazione));
  for (char& c : barre) {
    if (c == '\\') c = '/';
  }
  return unisci(pezzi_cartella_nuova(barre), "/");
}

}  // namespace velmasta::organizer
