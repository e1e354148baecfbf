/*
 * Checks path helpers on Windows and POSIX forms. filtra_per_appartenenza splits a path into
 * lowercase components with a root marker, verifica_sotto_cartella and is_assoluto test
 * containment and absoluteness, and normalizza_lessicale folds "." and ".." as text only.
 */
#include <gtest/gtest.h>

#include "base/percorsi.hpp"

namespace velmasta::percorsi {
namespace {

using Lista = std::vector<std::string>;

TEST(Percorsi, Componenti) {
  struct Caso {
    std::string percorso;
    Lista attese;
  };
  std::vector<Caso> casi = {
      {"C:\\Users\\Utente\\", {"c:", "\\", "users", "utente"}},
      {"c:/USERS//Utente", {"c:", "\\", "users", "utente"}},
      {"C:Ordinati", {"c:", "ordinati"}},
      {".\\Ordinati", {".", "ordinati"}},
      {"C:.\\x", {"c:", ".", "x"}},
      {"C:\\.\\x\\..\\y", {"c:", "\\", "x", "..", "y"}},
      {"\\\\Server\\Share\\Dir", {"\\\\server\\share", "\\", "dir"}},
      {"\\\\Server\\Share", {"\\\\server\\share", "\\"}},
      {"\\\\?\\C:\\Dir\\.\\x", {"\\\\?\\c:", "\\", "dir", ".", "x"}},
      {"\\\\?\\UNC\\srv\\sh\\x", {"\\\\?\\unc\\srv\\sh", "\\", "x"}},
      {"\\\\.\\pipe\\x", {"\\\\.\\pipe", "\\", "x"}},
      {"/home/u/Foto", {"\\", "home", "u", "foto"}},
      {"", {}},
  };
  for (const auto& c : casi) EXPECT_EQ(filtra_per_appartenenza(c.percorso), c.attese) << c.percorso;
}

TEST(Percorsi, SottoCartellaEAssoluto) {
  EXPECT_TRUE(verifica_sotto_cartella("D:\\Ordinati", "D:\\"));
  EXPECT_TRUE(verifica_sotto_cartella("d:/archivio/foto", "D:\\Archivio\\"));
  // Containment compares whole components, not a text prefix, so Archivio2 is outside Archivio; an
  // empty base contains any path.
  EXPECT_FALSE(verifica_sotto_cartella("D:\\Archivio2", "D:\\Archivio"));
  EXPECT_TRUE(verifica_sotto_cartella("x", ""));
  for (auto p : {"C:\\Ordinati", "\\\\srv\\share\\x", "/home/u/Ordinati", "\\x"}) {
    EXPECT_TRUE(is_assoluto(p)) << p;
  }
  for (auto p : {"Ordinati", ".\\Ordinati", "C:Ordinati", ""}) EXPECT_FALSE(is_assoluto(p)) << p;
}

TEST(Percorsi, NormalizzaLessicale) {
  EXPECT_EQ(normalizza_lessicale("C:\\Foto\\..\\Ordinati"), "C:\\Ordinati");
  EXPECT_EQ(normalizza_lessicale("/home/u/./a/../b/"), "\\home\\u\\b");
  // A ".." at the root stays at the root, while a leading ".." on a relative path is kept.
  EXPECT_EQ(normalizza_lessicale("C:\\..\\x"), "C:\\x");
  EXPECT_EQ(normalizza_lessicale("..\\x"), "..\\x");
}

}  // namespace
}  // namespace velmasta::percorsi
