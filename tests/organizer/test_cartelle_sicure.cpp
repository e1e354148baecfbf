#include <gtest/gtest.h>

#include "organizer/cartelle_sicure.hpp"

namespace velmasta::organizer {
namespace {

using Cartelle = std::vector<std::string>;

std::string catena(int livelli) {
  std::string s;
  for (int i = 0; i < livelli; ++i) s += "d/";
  return s + "fine";
}

TEST(CartelleSicure, SoloLeCartelleCheLoSpostatoreAccetta) {
  struct Caso {
    std::string cartella;
    bool sicura;
  };
  const std::vector<Caso> casi = {
      {"Documenti", true},
      {"Foto/2020", true},
      {"Foto\\2020", true},  // the model's separators
      {"./Lavoro/./Clienti", true},
      {" Lavoro ", true},
      {"Ordinati/.ssh", false},
      {".config", false},
      {"...", false},
      {"AppData", false},
      {"Lavoro/appdata/x", false},
      {"Program Files/x", false},
      {"Foto..2020", false},
      {"../Windows", false},
      {"/home/utente", false},
      {"C:\\Dati", false},
      {std::string("Fo\0to", 5), false},
      {"a\ncapo", false},
      {std::string(5000, 'n'), false},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {catena(3000), false},
      {catena(20), true},
  };
  Cartelle tutte, attese;
  for (const auto& c : casi) {
    tutte.push_back(c.cartella);
    if (c.sicura) attese.push_back(c.cartella);
  }
  EXPECT_EQ(cartelle_sicure(tutte, "/home/utente/Ordinati"), attese);
}

TEST(CartelleSicure, IlLimiteDelPercorsoContaLaRadice) {
  // Folders of 250-byte names: with room for a one-byte file name, "/r" and sixteen of them
  // fit the 4095 bytes of a path, seventeen do not; a longer root leaves room for fewer.
  std::string nome(250, 'c');
  std::string sedici;
  for (int i = 0; i < 16; ++i) sedici += (i ? "/" : "") + nome;
  std::string diciassette = sedici + "/" + nome;
  EXPECT_EQ(cartelle_sicure({sedici, diciassette}, "/r"), Cartelle{sedici});
  EXPECT_EQ(cartelle_sicure({sedici}, "/" + std::string(200, 'r')), Cartelle{});
  EXPECT_TRUE(entro_i_limiti("/r", {}, std::string(255, 'f')));
  EXPECT_FALSE(entro_i_limiti("/r", {}, std::string(256, 'f')));
}

}  // namespace
}  // namespace velmasta::organizer
