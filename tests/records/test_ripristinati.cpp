/*
 * Checks the store of restored files, ripristinati.json, where each entry holds a path, a size and
 * an optional modification time in seconds. It covers writing and reading the store, merging new
 * entries into old, taking a regular file's size and time, and the per-run ".rimessi" list that is
 * appended line by line. fs::OperazioniFinte injects system-call failures, so a failed look at the
 * store can be told apart from a missing one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/ripristinati.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;

TEST(Ripristinati, FormaScrittaELettaDiNuovo) {
  prova::CartellaProva t;
  // A missing time is written as null and read back as empty, and the file is pretty-printed with
  // keys in path, size, modified order.
  std::vector<FileRipristinato> voci = {{"/casa/a.pdf", 3, 1'700'000'000},
                                        {"/casa/b.txt", 0, std::nullopt}};
  ASSERT_TRUE(scrivi_ripristinati(t.radice(), voci));
  EXPECT_EQ(prova::leggi(t / "ripristinati.json"),
            "[\n  {\n    \"path\": \"/casa/a.pdf\",\n    \"size\": 3,\n    \"modified\": "
            "1700000000\n  },\n  {\n    \"path\": \"/casa/b.txt\",\n    \"size\": 0,\n    "
            "\"modified\": null\n  }\n]");
  EXPECT_EQ(*leggi_ripristinati(t.radice()), voci);
}

TEST(Ripristinati, MancanteEVuotoEDannegiatoEErrore) {
  prova::CartellaProva t;
  // A missing store reads as an empty list and a missing "modified" as empty. A repeated key, a
  // missing size, a negative size or trailing content make the read fail.
  EXPECT_TRUE(leggi_ripristinati(t.radice())->empty());
  t.scrivi("ripristinati.json", R"([{"path":"/a","size":1}])");
  EXPECT_EQ(*leggi_ripristinati(t.radice()),
            (std::vector<FileRipristinato>{{"/a", 1, std::nullopt}}));
  for (const char* rotto : {R"([{"path":"/a","size":1,"size":2}])", R"([{"path":"/a"}])",
                            R"([{"path":"/a","size":-1}])", "[] x"}) {
    t.scrivi("ripristinati.json", rotto);
    EXPECT_FALSE(leggi_ripristinati(t.radice())) << rotto;
  }
}

// A store that cannot be looked at or read now is no missing store: reading it fails with the
// system's text, and adding to it writes nothing, so that no file it names is forgotten.
TEST(Ripristinati, UnoSguardoCheFallisceNonLoSvuota) {
  // Stato fails on the first or the second call, Apri and Leggi only on the first. Each time both
  // reading and adding report the failure with the EIO text, and the stored bytes stay as they
  // were.
  for (fs::Chiamata c : {fs::Chiamata::Stato, fs::Chiamata::Apri, fs::Chiamata::Leggi}) {
    for (int volta : {1, 2}) {
      if (c != fs::Chiamata::Stato && volta == 2) continue;
      SCOPED_TRACE(std::to_string(static_cast<int>(c)) + " " + std::to_string(volta));
      prova::CartellaProva t;
      ASSERT_TRUE(scrivi_ripristinati(t.radice(), {{"/casa/a.pdf", 3, 1}}));
      const auto prima = prova::leggi(t / FILE_RIPRISTINATI);
      fs::OperazioniFinte ops;
      ops.fallisci(c, EIO, volta);
      auto letti = leggi_ripristinati(t.radice(), ops);
      ASSERT_FALSE(letti);
      EXPECT_EQ(letti.error(), fs::errore_os(EIO));
      fs::OperazioniFinte ancora;
      ancora.fallisci(c, EIO, volta);
      EXPECT_FALSE(ricorda_ripristinati(t.radice(), {{"/casa/b.pdf", 1, 1}}, ancora));
      EXPECT_EQ(prova::leggi(t / FILE_RIPRISTINATI), prima);
    }
  }
}

TEST(Ripristinati, UnioneRinnovaLoStessoPercorso) {
  // "/b" appears in both lists: the old "/b" is dropped and the new one goes at the end in the new
  // list's order, giving a, c, b(20), d.
  std::vector<FileRipristinato> vecchi = {{"/a", 1, 1}, {"/b", 2, 2}, {"/c", 3, 3}};
  std::vector<FileRipristinato> nuovi = {{"/b", 20, 20}, {"/d", 4, 4}};
  EXPECT_EQ(
      unisci_ripristinati(vecchi, nuovi),
      (std::vector<FileRipristinato>{{"/a", 1, 1}, {"/c", 3, 3}, {"/b", 20, 20}, {"/d", 4, 4}}));
}

// The symlink is not followed even though its target is a regular file, and a directory or a
// missing path also gives nothing. Size and time must match stat's seconds.
TEST(Ripristinati, RilevaSoloUnFileRegolare) {
  prova::CartellaProva t;
  auto f = t.scrivi("f", "12345");
  stdfs::create_symlink(f, t / "link");
  stdfs::create_directory(t / "cartella");
  auto r = rileva_ripristinato(f.string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size, 5u);
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(r->modified, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  EXPECT_FALSE(rileva_ripristinato((t / "link").string()));
  EXPECT_FALSE(rileva_ripristinato((t / "cartella").string()));
  EXPECT_FALSE(rileva_ripristinato((t / "manca").string()));
}

TEST(Ripristinati, RicordaUnisceESostituisceUnoStoreDanneggiato) {
  prova::CartellaProva t;
  ASSERT_TRUE(ricorda_ripristinati(t.radice(), {{"/a", 1, 1}}));
  ASSERT_TRUE(ricorda_ripristinati(t.radice(), {{"/b", 2, 2}}));
  EXPECT_EQ(*leggi_ripristinati(t.radice()),
            (std::vector<FileRipristinato>{{"/a", 1, 1}, {"/b", 2, 2}}));
  // A store that reads but does not parse is replaced by the new entries alone, unlike a failed
  // read, which leaves the store as it was.
  t.scrivi("ripristinati.json", "[{");
  ASSERT_TRUE(ricorda_ripristinati(t.radice(), {{"/c", 3, 3}}));
  EXPECT_EQ(*leggi_ripristinati(t.radice()), (std::vector<FileRipristinato>{{"/c", 3, 3}}));
}

// A list an earlier undo of the same run left: its whole lines are taken up, a line cut short
// goes, and the new lines follow.
TEST(Rimessi, UnaListaLasciataSiRiprende) {
  prova::CartellaProva t;
  const FileRipristinato a{"/a", 1, 1}, b{"/b", 2, std::nullopt};
  const std::string riga_a = json::scrivi_compatto(ripristinato_in_json(a)) + "\n";
  // The file starts with one whole line and a torn tail. The tail is gone from disk after b is
  // added, so b's line follows a's directly.
  t.scrivi("run-1-0.rimessi", riga_a + "{\"path\":");
  {
    auto lista = RegistroRimessi::apri(t.radice(), "run-1-0");
    ASSERT_TRUE(lista) << lista.error();
    lista->rimesso(b);
    EXPECT_EQ(lista->voci(), (std::vector<FileRipristinato>{a, b}));
  }
  const std::string byte = prova::leggi(t / "run-1-0.rimessi");
  EXPECT_EQ(byte, riga_a + json::scrivi_compatto(ripristinato_in_json(b)) + "\n");
  EXPECT_EQ(leggi_rimessi(byte), (std::vector<FileRipristinato>{a, b}));
  // Lines that do not decode as entries, such as "{}" and "[", are skipped while valid ones are
  // kept.
  EXPECT_EQ(leggi_rimessi("{}\n" + riga_a + "[\n"), std::vector<FileRipristinato>{a});

  auto lista = RegistroRimessi::apri(t.radice(), "run-1-0");
  ASSERT_TRUE(lista);
  // elimina consumes the list and removes its file.
  std::move(*lista).elimina();
  EXPECT_FALSE(stdfs::exists(t / "run-1-0.rimessi"));
}

}  // namespace
}  // namespace velmasta::records
