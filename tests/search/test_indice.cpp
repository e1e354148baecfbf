/*
 * Checks the index files. Two fast readers, one producing an index with records and segments and
 * one producing a plain list, must accept exactly the texts the strict reader accepts and give the
 * same records. This holds for hand-picked cases, for randomly altered texts, and for a large text
 * read in parallel parts. The rest covers the files in the data folder. A missing or damaged index
 * loads as empty. The state file is read only when fully well formed. State writes pass through a
 * temporary file that a failed write leaves behind, without harming the old state. Concurrent
 * writers queue, and a rebuild walks the roots and writes both files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "platform/orologio.hpp"
#include "search/indice.hpp"
#include "search/lettore_indice.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::search {
namespace {

namespace stdfs = std::filesystem;

// The fast readers must accept exactly what the strict reader of the program accepts, and
// read the same records.
// Returns whether the text is valid.
bool come_il_lettore_rigoroso(std::string_view testo) {
  // The strict reader is the reference; only agreement on validity and on content is checked,
  // never a fixed outcome per text.
  auto rigoroso = deserializza_lista_file_record_testo(testo);
  auto veloce = leggi_indice_compatto(testo);
  auto lista = leggi_lista_file_record(testo);
  EXPECT_EQ(veloce.has_value(), rigoroso.has_value()) << testo;
  EXPECT_EQ(lista.has_value(), rigoroso.has_value()) << testo;
  // Content is compared only when both sides succeed; a disagreement on validity is already
  // reported above.
  if (rigoroso && veloce) {
    EXPECT_EQ(veloce->records(), *rigoroso) << testo;
  }
  if (rigoroso && lista) {
    EXPECT_EQ(*lista, *rigoroso) << testo;
  }
  return rigoroso.has_value();
}

// A minimal valid record with escaped backslashes and no modified time, reused to build arrays.
const std::string REC = R"({"path":"C:\\a\\b.pdf","name":"b.pdf","extension":"pdf","size":1})";

// The texts cover the array's shape (blanks, trailing text, trailing commas, a leading byte-order
// mark) and number forms for size and modified (sign, zero, fraction, exponent, the 64-bit limit,
// leading zeros). They also cover duplicate and escaped keys, string escapes with lone surrogates,
// raw control and malformed UTF-8 bytes, and unknown values holding nested data or bad numbers.
TEST(LettoreIndice, RegoleRigoroseCasoPerCaso) {
  const std::vector<std::string> testi = {
      "[]",
      " [ ] \n",
      "",
      " ",
      "[",
      "]",
      "{}",
      "[] x",
      "[],",
      "[1]",
      "[null]",
      "[[]]",
      "\xEF\xBB\xBF[]",
      "[" + REC + "]",
      "[" + REC + "," + REC + "]",
      "[" + REC + ",]",
      "[" + REC + "]\t\r\n ",
      "[" + REC + "] []",
      R"([{"path":"p","name":"n","extension":"e","size":1,"modified":null}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"modified":7}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"modified":"7"}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"modified":-0}])",
      R"([{"path":"p","name":"n","extension":"e","size":-0}])",
      R"([{"path":"p","name":"n","extension":"e","size":-1}])",
      R"([{"path":"p","name":"n","extension":"e","size":1.0}])",
      R"([{"path":"p","name":"n","extension":"e","size":1e2}])",
      R"([{"path":"p","name":"n","extension":"e","size":18446744073709551615}])",
      R"([{"path":"p","name":"n","extension":"e","size":18446744073709551616}])",
      R"([{"path":"p","name":"n","extension":"e","size":01}])",
      R"([{"path":"p","name":"n","extension":"e","size":+1}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"size":1}])",
      R"([{"path":"p","name":"n","extension":"e"}])",
      R"([{"path":"p","name":"n","size":1}])",
      R"([{"path":null,"name":"n","extension":"e","size":1}])",
      R"([{"p\u0061th":"p","name":"n","extension":"e","size":1}])",
      R"([{"p\u0061th":"p","path":"q","name":"n","extension":"e","size":1}])",
      R"([{"Path":"p","path":"p","name":"n","extension":"e","size":1}])",
      R"([{"path":"a\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t\u0000","name":"n","extension":"e","size":1}])",
      R"([{"path":"\ud83d","name":"n","extension":"e","size":1}])",
      R"([{"path":"\ude00","name":"n","extension":"e","size":1}])",
      R"([{"path":"\ud83d\u0041","name":"n","extension":"e","size":1}])",
      R"([{"path":"\u00G0","name":"n","extension":"e","size":1}])",
      R"([{"path":"\x","name":"n","extension":"e","size":1}])",
      "[{\"path\":\"a\tb\",\"name\":\"n\",\"extension\":\"e\",\"size\":1}]",
      "[{\"path\":\"a\x7f\",\"name\":\"n\",\"extension\":\"e\",\"size\":1}]",
      "[{\"path\":\"\xC3\xA8\xE2\x82\xAC\xF0\x9F\x98\x80\",\"name\":\"n\",\"extension\":\"e\","
      "\"size\":1}]",
      "[{\"path\":\"\xC0\xAF\",\"name\":\"n\",\"extension\":\"e\",\"size\":1}]",
      "[{\"path\":\"\xED\xA0\x80\",\"name\":\"n\",\"extension\":\"e\",\"size\":1}]",
      "[{\"path\":\"\xF4\x90\x80\x80\",\"name\":\"n\",\"extension\":\"e\",\"size\":1}]",
      "[{\"path\":\"\xE2\x82\",\"name\":\"n\",\"extension\":\"e\",\"size\":1}]",
      "[{\"path\":\"\xFF\",\"name\":\"n\",\"extension\":\"e\",\"size\":1}]",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":{"a":[1,{"b":null}],"c":true}}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":{"a":1,"a":2}}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":[{"a":1},{"a":2}]}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":1,"x":2}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":1e400}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":-1e400}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":1e-400}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":-12.5E+3}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":-9223372036854775809}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":1.}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":.5}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":-}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":tru}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":[1,]}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":{"a"}}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":{,}}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":[[[[]]]]}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,"x":"\q"}])",
      R"([{"path":"p","name":"n","extension":"e","size":1,}])",
      R"([{"path":"p" "name":"n","extension":"e","size":1}])",
      R"([{"path":"p","name":"n","extension":"e","size":1}  ,  {"path":"q","name":"m","extension":"","size":2}])",
  };
  // The verdict is not needed here; the expectations inside the helper do the checking.
  for (const auto& t : testi) come_il_lettore_rigoroso(t);
  // Nothing may follow the array, not even after a NUL byte.
  come_il_lettore_rigoroso(std::string("[]\t\0x", 5));
  come_il_lettore_rigoroso(std::string("[]\0", 3));
  // "1" followed by 400 zeros overflows to infinity as a floating point number.
  come_il_lettore_rigoroso(R"([{"path":"p","name":"n","extension":"e","size":1,"x":1)" +
                           std::string(400, '0') + "}]");
  // Both refuse the same depth of nesting: 510 arrays inside a record are read, 511 are not.
  for (std::size_t n : {510, 511, 20000}) {
    // Deep nesting of arrays, then of objects, must hit the same limit in every reader; 20000
    // checks that very deep input is refused as well.
    const std::string testo = R"([{"path":"p","name":"n","extension":"e","size":1,"x":)" +
                              std::string(n, '[') + std::string(n, ']') + "}]";
    EXPECT_EQ(come_il_lettore_rigoroso(testo), n == 510) << n;
    // Builds n nested objects, each opening with a "k" key, around a 0, then closes all n.
    const std::string oggetti = R"([{"path":"p","name":"n","extension":"e","size":1,"x":)" + [&] {
      std::string t;
      for (std::size_t i = 0; i < n; ++i) t += R"({"k":)";
      return t + "0" + std::string(n, '}');
    }() + "}]";
    EXPECT_EQ(come_il_lettore_rigoroso(oggetti), n == 510) << n;
  }
  // A record with many other keys: one given twice is found however many there are.
  std::string molte = R"([{"path":"p","name":"n","extension":"e","size":1)";
  // Forty extra keys x0 to x39 are added after the required fields.
  for (int i = 0; i < 40; ++i) molte += ",\"x" + std::to_string(i) + "\":" + std::to_string(i);
  EXPECT_TRUE(come_il_lettore_rigoroso(molte + "}]"));
  // The added key, written with an escape, repeats one of the forty, so the record must be
  // refused.
  EXPECT_FALSE(come_il_lettore_rigoroso(molte + R"(,"x\u00333":0}])"));
}

// Each of 4000 texts gets one to three random inserts, deletions or replacements. The alphabet
// covers JSON punctuation, digits, the letters of the literals and a few non-ASCII and invalid
// bytes. The fixed seed makes every run alike.
TEST(LettoreIndice, TestiAlteratiACaso) {
  const std::string base =
      R"([{"path":"C:\\Dati\\é.pdf","name":"é.pdf","extension":"pdf","size":12,"modified":null},)"
      R"({"path":"\u00e8","name":"x","extension":"","size":0,"modified":5,"altro":[1,"a",{"k":-2.5e1}]}])";
  const std::string alfabeto = "[]{},:\"\\ 0123456789-+.eEtrunlfa\xC3\xA9\xFF\x01u";
  std::mt19937 caso(99);
  int validi = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string t = base;
    // caso() % 3 is 0 to 2, so 1 to 3 changes.
    int modifiche = 1 + static_cast<int>(caso() % 3);
    for (int m = 0; m < modifiche; ++m) {
      // The position may equal the size so that inserting at the end is possible; erase and
      // replace skip that position.
      std::size_t pos = caso() % (t.size() + 1);
      char c = alfabeto[caso() % alfabeto.size()];
      switch (caso() % 3) {
        case 0:
          t.insert(t.begin() + static_cast<std::ptrdiff_t>(pos), c);
          break;
        case 1:
          if (pos < t.size()) t.erase(pos, 1);
          break;
        default:
          if (pos < t.size()) t[pos] = c;
          break;
      }
    }
    // A true verdict adds one, counting the valid texts.
    validi += come_il_lettore_rigoroso(t);
    // Stops at the first disagreement instead of reporting thousands.
    if (HasFailure()) return;
  }
  // The bounds make sure the alterations produce both valid and invalid texts, so agreement is
  // tested on both sides.
  EXPECT_GT(validi, 300);
  EXPECT_LT(validi, 3000);
}

// A text large enough to be read in parts, with "},{" also inside strings, so that some cuts
// fall where they must not.
TEST(LettoreIndice, LetturaInPartiComeInUnaSola) {
  std::vector<FileRecord> records;
  for (int i = 0; i < 60000; ++i) {
    // Odd-numbered names carry "},{x", which looks like a boundary between records but sits inside
    // a string.
    std::string nome = std::to_string(i) + (i % 2 ? "},{x" : "") + ".pdf";
    records.push_back({"/home/u/Documenti/" + std::string(100, 'a' + i % 26) + "/" + nome, nome,
                       "pdf", static_cast<std::uint64_t>(i),
                       i % 3 ? std::optional<std::uint64_t>(i) : std::nullopt});
  }
  std::string testo = json::scrivi_compatto(lista_file_record_in_json(records));
  // 8u << 20 is 8,388,608 bytes; the 100-letter folders push the text past it.
  ASSERT_GT(testo.size(), 8u << 20);
  auto letto = leggi_indice_compatto(testo);
  ASSERT_TRUE(letto);
  EXPECT_EQ(letto->records(), records);
  // More than one segment is expected only when more than one hardware thread is available.
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(letto->segmenti().size(), 1u);
  }
  EXPECT_EQ(leggi_lista_file_record(testo), records);
  // A fault near the end is found whichever part holds it.
  testo[testo.size() - 100] = '\x01';
  EXPECT_FALSE(leggi_indice_compatto(testo));
  EXPECT_FALSE(leggi_lista_file_record(testo));
}

// A missing folder, a truncated text, non-JSON, an empty file and a folder in the index file's
// place all load as an empty index rather than an error.
TEST(FileIndice, CaricaIndiceMancanteODanneggiato) {
  prova::CartellaProva t;
  EXPECT_TRUE(carica_indice(t / "dati").empty());
  std::string buono = "[" + REC + "," + REC + "]";
  t.scrivi("dati/indice_ricerca.json", buono);
  EXPECT_EQ(carica_indice(t / "dati").size(), 2u);
  // Dropping the last three characters cuts the closing of the last record and the array.
  for (const std::string& cattivo :
       {buono.substr(0, buono.size() - 3), std::string("non json"), std::string("")}) {
    t.scrivi("dati/indice_ricerca.json", cattivo);
    EXPECT_TRUE(carica_indice(t / "dati").empty()) << cattivo;
  }
  stdfs::remove(t / "dati/indice_ricerca.json");
  stdfs::create_directories(t / "dati/indice_ricerca.json");
  EXPECT_TRUE(carica_indice(t / "dati").empty());
}

TEST(FileIndice, StatoLettoSoloSeUtilizzabile) {
  prova::CartellaProva t;
  auto dati = t / "dati";
  EXPECT_FALSE(carica_stato_indice(dati));
  struct Caso {
    const char* testo;
    std::optional<StatoIndiceFile> atteso;
  };
  // Both fields must be present and of the right type, nothing but blanks may follow, and invalid
  // UTF-8 is refused; unknown keys are accepted.
  const std::vector<Caso> casi = {
      {R"({"aggiornato_il":5,"datato":false})", StatoIndiceFile{5, false}},
      {R"({"datato":true,"x":null,"aggiornato_il":0} )", StatoIndiceFile{0, true}},
      {R"({"aggiornato_il":5})", std::nullopt},
      {R"({"aggiornato_il":-5,"datato":false})", std::nullopt},
      {R"({"aggiornato_il":5.5,"datato":false})", std::nullopt},
      {R"({"aggiornato_il":null,"datato":false})", std::nullopt},
      {R"({"aggiornato_il":5,"datato":"no"})", std::nullopt},
      {R"({"aggiornato_il":5,"datato":false} x)", std::nullopt},
      {"{\"aggiornato_il\":5,\"datato\":false,\"n\":\"\xff\"}", std::nullopt},
  };
  for (const auto& c : casi) {
    t.scrivi("dati/indice_ricerca.stato.json", c.testo);
    EXPECT_EQ(carica_stato_indice(dati), c.atteso) << c.testo;
  }
}

TEST(FileIndice, SegnaDatato) {
  prova::CartellaProva t;
  auto dati = t / "nuova/dati";
  // Marking as stale with no state yet creates the nested folders and writes 0 as the time.
  ASSERT_TRUE(segna_indice_datato(dati));
  EXPECT_EQ(prova::leggi(dati / FILE_STATO_INDICE), R"({"aggiornato_il":0,"datato":true})");
  ASSERT_TRUE(salva_stato_indice(dati, {1234, false}));
  EXPECT_EQ(prova::leggi(dati / FILE_STATO_INDICE), R"({"aggiornato_il":1234,"datato":false})");
  // Marking after a save keeps the saved time and only sets the stale flag.
  ASSERT_TRUE(segna_indice_datato(dati));
  EXPECT_EQ(carica_stato_indice(dati), (StatoIndiceFile{1234, true}));
  EXPECT_FALSE(stdfs::exists(dati / FILE_STATO_INDICE_TMP));
}

TEST(FileIndice, ScritturaFallitaLasciaIlVecchioFile) {
  prova::CartellaProva t;
  auto dati = t / "dati";
  ASSERT_TRUE(salva_stato_indice(dati, {7, false}));
  // A folder where the temporary file should go.
  stdfs::create_directories(dati / FILE_STATO_INDICE_TMP);
  auto r = segna_indice_datato(dati);
  ASSERT_FALSE(r);
  // The error text carries the operating system's message and number.
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(carica_stato_indice(dati), (StatoIndiceFile{7, false}));
  // A file where the data folder should be.
  t.scrivi("file", "x");
  // Rebuilding fails when the data folder's parent is a plain file.
  auto e = ricostruisci_indice(t / "file/dati", {});
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "Not a directory (os error 20)");
}

// Stale marks and saves from many threads never meet on the temporary file.
TEST(FileIndice, ScrittoriDelloStatoInFila) {
  prova::CartellaProva t;
  auto dati = t / "dati";
  std::atomic<int> falliti = 0;
  std::vector<std::thread> fili;
  // Six threads each write 25 times; (i + f) % 2 alternates marks and saves, and neighbouring
  // threads start on different kinds.
  for (int f = 0; f < 6; ++f) {
    fili.emplace_back([&, f] {
      for (int i = 0; i < 25; ++i) {
        auto r = (i + f) % 2
                     ? segna_indice_datato(dati)
                     : salva_stato_indice(dati, {1'700'000'000u + static_cast<unsigned>(i), false});
        if (!r) ++falliti;
      }
    });
  }
  for (auto& f : fili) f.join();
  // No write may fail, and the state must be readable at the end.
  EXPECT_EQ(falliti, 0);
  EXPECT_TRUE(carica_stato_indice(dati));
}

TEST(FileIndice, Ricostruzione) {
  prova::CartellaProva t;
  auto dati = t / "dati";
  t.scrivi("a/uno.pdf", "1");
  t.scrivi("a/sotto/due.JPG", "22");
  t.scrivi("a/tre.exe", "");
  t.scrivi("b/quattro.md", "4444");

  // With no roots the index is empty and the file holds an empty array.
  auto vuoto = ricostruisci_indice(dati, {});
  ASSERT_TRUE(vuoto);
  EXPECT_TRUE(vuoto->empty());
  EXPECT_EQ(prova::leggi(dati / FILE_INDICE), "[]");

  // The save time is in seconds, so it is checked between two readings of the clock.
  std::uint64_t prima = adesso_secondi();
  // The missing root is skipped; the .exe file is left out, so three records remain. quattro.md
  // comes last because b is walked after a.
  auto indice =
      ricostruisci_indice(dati, {(t / "a").string(), (t / "manca").string(), (t / "b").string()});
  std::uint64_t dopo = adesso_secondi();
  ASSERT_TRUE(indice);
  auto records = indice->records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records.back().name, "quattro.md");
  auto scritto = deserializza_lista_file_record_testo(prova::leggi(dati / FILE_INDICE));
  ASSERT_TRUE(scritto);
  EXPECT_EQ(*scritto, records);
  EXPECT_EQ(carica_indice(dati).records(), records);
  auto stato = carica_stato_indice(dati);
  ASSERT_TRUE(stato);
  EXPECT_FALSE(stato->datato);
  EXPECT_GE(stato->aggiornato_il, prima);
  EXPECT_LE(stato->aggiornato_il, dopo);
  // A successful rebuild leaves no temporary index file behind.
  EXPECT_FALSE(stdfs::exists(dati / FILE_INDICE_TMP));
}

}  // namespace
}  // namespace velmasta::search
