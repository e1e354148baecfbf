/*
 * Tests the text side of previews. tronca_anteprima cuts text to at most 4096 bytes without
 * splitting a UTF-8 character. tipo_anteprima picks the preview kind from an extension without a
 * dot, in any letter case. estrai_anteprima reads a text file's first bytes, replaces invalid
 * bytes with U+FFFD, trims surrounding whitespace and cuts again. It gives nothing for blank
 * content, missing paths, directories, FIFOs and extensions without a preview.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "contenuto/anteprima.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::contenuto {
namespace {

// Nothing unless the preview exists and holds Testo.
std::optional<std::string> testo_di(const std::optional<Anteprima>& a) {
  if (!a || !std::holds_alternative<Testo>(*a)) return std::nullopt;
  return std::get<Testo>(*a).testo;
}

TEST(TroncaAnteprima, TagliaSuConfineDiCarattere) {
  struct Caso {
    std::string testo;
    std::size_t attesi;
  };
  // Worked cases: 4094 'a' plus the two-byte "é" is exactly 4096 and is kept whole. Adding "a€"
  // puts the three-byte "€" at bytes 4095 to 4097, so only 4095 survive. A four-byte sequence at
  // 4094 or 4093 would end past 4096, so it is dropped entirely.
  const std::string a4094(4094, 'a');
  const Caso casi[] = {
      {"", 0},
      {std::string(4096, 'x'), 4096},
      {std::string(5000, 'x'), 4096},
      {a4094 + "é", 4096},                 // ends exactly at the limit
      {a4094 + "a€", 4095},                // a three-byte character across the limit
      {a4094 + "\xF0\x9F\x98\x80", 4094},  // four bytes starting at 4094
      {std::string(4093, 'a') + "\xF0\x9F\x98\x80", 4093},
  };
  for (const auto& c : casi) {
    std::string r = tronca_anteprima(c.testo);
    EXPECT_EQ(r.size(), c.attesi);
    // The result is always a prefix of the input, never re-encoded.
    EXPECT_EQ(r, c.testo.substr(0, c.attesi));
  }
}

TEST(TipoAnteprima, SceltoDallEstensioneMinuscola) {
  struct Caso {
    const char* estensione;
    TipoAnteprima tipo;
  };
  // Case is folded before matching, but the extension must come without its dot, so ".txt" gives
  // Nessuno. "doc" and "xls" have no preview, unlike their "x" forms.
  const Caso casi[] = {
      {"txt", TipoAnteprima::Testo},        {"TXT", TipoAnteprima::Testo},
      {"Json", TipoAnteprima::Testo},       {"html", TipoAnteprima::Testo},
      {"pdf", TipoAnteprima::Pdf},          {"PDF", TipoAnteprima::Pdf},
      {"docx", TipoAnteprima::Office},      {"pptx", TipoAnteprima::Office},
      {"xlsx", TipoAnteprima::Office},      {"jpeg", TipoAnteprima::Immagine},
      {"TIFF", TipoAnteprima::Immagine},    {"webp", TipoAnteprima::Immagine},
      {"markdown", TipoAnteprima::Nessuno}, {"doc", TipoAnteprima::Nessuno},
      {"xls", TipoAnteprima::Nessuno},      {"heic", TipoAnteprima::Nessuno},
      {"", TipoAnteprima::Nessuno},         {".txt", TipoAnteprima::Nessuno},
  };
  for (const auto& c : casi) EXPECT_EQ(tipo_anteprima(c.estensione), c.tipo) << c.estensione;
}

TEST(AnteprimaTesto, PrimiByteDecodificatiRifilatiETroncati) {
  prova::CartellaProva dir;
  struct Caso {
    std::string contenuto;
    std::optional<std::string> atteso;
  };
  const std::string a4095(4095, 'a');
  // Here 10000 bytes are cut to 4096. Leading and trailing spaces, tabs and CR/LF are trimmed.
  // Each lone byte "\xE8" or "\xE0" becomes the three bytes EF BF BD. Content that is empty or
  // only whitespace gives no preview at all.
  const Caso casi[] = {
      {std::string(10000, 'z'), std::string(4096, 'z')},
      // The 4096th byte opens "é": it decodes to U+FFFD, which the cut drops again.
      {a4095 + "é" + "coda", a4095},
      {"  \n\t ciao mondo \r\n", "ciao mondo"},
      {"caff\xE8 citt\xE0", "caff\xEF\xBF\xBD citt\xEF\xBF\xBD"},
      {" \n \n   ", std::nullopt},
      {"", std::nullopt},
  };
  int n = 0;
  for (const auto& c : casi) {
    auto file = dir.scrivi("t" + std::to_string(n++) + ".txt", c.contenuto);
    // Each case gets its own file name, t0.txt, t1.txt and so on, so no case reads another's
    // content.
    EXPECT_EQ(testo_di(estrai_anteprima(file.string(), "txt")), c.atteso) << file;
  }
}

TEST(AnteprimaTesto, CaratteriSostitutiviTroncatiAlLimite) {
  prova::CartellaProva dir;
  // 4096 invalid bytes become 4096 replacement characters: 12288 bytes, cut to 4095.
  auto file = dir.scrivi("latino.txt", std::string(5000, '\xE8'));
  auto t = testo_di(estrai_anteprima(file.string(), "TXT"));
  ASSERT_TRUE(t);
  // 4095 is the largest multiple of three that fits within 4096, so the cut drops the last partial
  // character.
  EXPECT_EQ(t->size(), 4095u);
}

// A missing file, a directory whose name ends in .txt, and a FIFO with no writer all give no
// preview and do not block.
TEST(AnteprimaTesto, NienteDaFileMancantiCartelleEFifo) {
  prova::CartellaProva dir;
  std::filesystem::create_directory(dir / "cartella.txt");
  auto fifo = dir / "x.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(estrai_anteprima((dir / "manca.txt").string(), "txt"));
  EXPECT_FALSE(estrai_anteprima((dir / "cartella.txt").string(), "txt"));
  // A FIFO with no writer would block a plain open for ever.
  EXPECT_FALSE(estrai_anteprima(fifo.string(), "txt"));
}

// Readable content does not help when the extension has no preview kind, whether it is "doc" or
// empty.
TEST(AnteprimaTesto, EstensioneSenzaAnteprima) {
  prova::CartellaProva dir;
  auto file = dir.scrivi("nota.doc", "testo leggibile");
  EXPECT_FALSE(estrai_anteprima(file.string(), "doc"));
  EXPECT_FALSE(estrai_anteprima(file.string(), ""));
}

}  // namespace
}  // namespace velmasta::contenuto
