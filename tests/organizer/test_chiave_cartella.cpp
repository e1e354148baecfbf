/*
 * Table checks of the folder-name helpers: the key that folder texts are compared by, the name a
 * new folder gets, and the split of a path into its parts.
 */
#include <gtest/gtest.h>

#include "organizer/chiave_cartella.hpp"

namespace velmasta::organizer {
namespace {

TEST(ChiaveCartella, Tabella) {
  struct Caso {
    std::string testo;
    std::string chiave;
  };
  // Grave, acute, circumflex and diaeresis vowels fold to plain ones; tilde, ring, stroke and
  // cedilla letters are only lowercased.
  std::vector<Caso> casi = {
      {"  Università\\Corsi  ", "universita/corsi"},
      {"Foto   Vacanze//2024/", "foto vacanze/2024"},
      {" /Clienti/ ACME / ", "clienti/acme"},
      {"Perù", "peru"},
      {"São Paulo", "são paulo"},
      {" / / ", ""},
      {"", ""},
      {"ÀÁÂÄ ÈÉÊË ÌÍÎÏ ÒÓÔÖ ÙÚÛÜ", "aaaa eeee iiii oooo uuuu"},
      {"ãåõøçñ", "ãåõøçñ"},
      // A no-break space and an ideographic space are white space too.
      {"Lavoro\u00A0\u3000Fatture\t/\n2024", "lavoro fatture/2024"},
      {"Foto..2020", "foto..2020"},
      {"Foto/ .. /x", "foto/../x"},
  };
  for (const auto& c : casi) EXPECT_EQ(chiave_cartella(c.testo), c.chiave) << c.testo;
}

TEST(ChiaveCartella, CartellaNuova) {
  struct Caso {
    std::string destinazione;
    std::string nome;
  };
  // Unlike the key, the name keeps case, accents and inner double spaces; backslashes become
  // slashes, and outer spaces and empty parts go.
  std::vector<Caso> casi = {
      {"documenti\\Fatture ", "documenti/Fatture"},
      {" Clienti/Nuovo  Cliente/ ", "Clienti/Nuovo  Cliente"},
      {"\\\\Foto\\ Estate 2024 \\", "Foto/Estate 2024"},
      {"Università", "Università"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(nome_cartella_nuova(c.destinazione), c.nome) << c.destinazione;
  }
}

TEST(ChiaveCartella, DividiComponenti) {
  using L = std::vector<std::string_view>;
  // Both separators split, empty parts drop out, and a drive prefix stays a part of its own.
  EXPECT_EQ(dividi_componenti("D:\\a.pdf"), (L{"D:", "a.pdf"}));
  EXPECT_EQ(dividi_componenti("/home//u\\x/f.txt"), (L{"home", "u", "x", "f.txt"}));
  EXPECT_EQ(dividi_componenti("f.txt"), (L{"f.txt"}));
  EXPECT_EQ(dividi_componenti(""), L{});
}

}  // namespace
}  // namespace velmasta::organizer
