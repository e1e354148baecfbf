/*
 * Checks the JSON form of a FileRecord: the compact and the indented writer for one record and for
 * lists, and strict reading. On failure, strict reading returns an error text that names the
 * missing, duplicated or mistyped field. Each list writer must give exactly what the generic JSON
 * writer gives for the same list converted to a JSON value.
 */
#include <gtest/gtest.h>

#include "search/file_record.hpp"

namespace velmasta::search {
namespace {

// Fields are written in the order path, name, extension, size, modified, with backslashes escaped,
// non-ASCII text left as it is, and an absent modified written as null.
TEST(FileRecordJson, ScritturaCompattaEdEstesa) {
  FileRecord r{"C:\\Docs\\Réport.PDF", "Réport.PDF", "pdf", 12, std::nullopt};
  EXPECT_EQ(serializza_file_record(r),
            R"({"path":"C:\\Docs\\Réport.PDF","name":"Réport.PDF","extension":"pdf",)"
            R"("size":12,"modified":null})");
  // Zero is a real time and is written as 0, unlike the absent value written as null above.
  r.modified = 0;
  EXPECT_EQ(serializza_file_record_esteso(r),
            "{\n  \"path\": \"C:\\\\Docs\\\\Réport.PDF\",\n  \"name\": \"Réport.PDF\",\n"
            "  \"extension\": \"pdf\",\n  \"size\": 12,\n  \"modified\": 0\n}");
}

TEST(FileRecordJson, ListaScrittaComeIlValore) {
  // The cases are an empty list, a plain record, and records at the edges: the largest 64-bit
  // size, quotes in names, control characters and a byte that is not valid UTF-8.
  std::vector<std::vector<FileRecord>> casi = {
      {},
      {{"/a/b.pdf", "b.pdf", "pdf", 0, 0}},
      {{"C:\\x\\\"y\".txt", "\"y\".txt", "txt", 18446744073709551615ull, std::nullopt},
       {"/tmp/\t\n\x01\xFF.jpg", "\t\n\x01\xFF.jpg", "jpg", 3, 1700000000}}};
  // Long enough to be written in several stretches.
  std::vector<FileRecord> lunga;
  // 50,000 records; every third one has no modified time, so nulls and numbers alternate across
  // the stretches.
  for (std::uint64_t i = 0; i < 50'000; ++i) {
    lunga.push_back({"/d/" + std::to_string(i) + ".pdf", std::to_string(i) + ".pdf", "pdf", i,
                     i % 3 ? std::optional<std::uint64_t>(i) : std::nullopt});
  }
  casi.push_back(std::move(lunga));
  for (const auto& lista : casi) {
    EXPECT_EQ(serializza_lista_file_record(lista),
              json::scrivi_compatto(lista_file_record_in_json(lista)));
    EXPECT_EQ(serializza_lista_file_record_estesa(lista),
              json::scrivi_bello(lista_file_record_in_json(lista)));
  }
}

// After writing and reading back, the invalid byte in the path comes out as the replacement
// sequence, so the name survives as valid text rather than failing the read.
TEST(FileRecordJson, NomeNonUtf8DiventaSostituto) {
  FileRecord r{"a\xff.txt", "a\xff.txt", "txt", 1, 5};
  auto letto = deserializza_file_record_testo(serializza_file_record(r));
  ASSERT_TRUE(letto);
  EXPECT_EQ(letto->path, "a\xEF\xBF\xBD.txt");
}

// A modified time that is missing or null reads as absent, unknown keys are ignored, and keys may
// come in any order. Negative, fractional, duplicated or mistyped values are refused with the
// exact message shown.
TEST(FileRecordJson, Lettura) {
  struct Caso {
    const char* testo;
    bool valido;
    std::optional<std::uint64_t> modified;
    const char* errore;
  };
  const std::vector<Caso> casi = {
      {R"({"path":"p","name":"n","extension":"e","size":1})", true, std::nullopt, ""},
      {R"({"path":"p","name":"n","extension":"e","size":1,"modified":null})", true, std::nullopt,
       ""},
      {R"({"path":"p","name":"n","extension":"e","size":1,"modified":7,"categoria":"x"})", true, 7,
       ""},
      {R"({"modified":7,"size":1,"extension":"e","name":"n","path":"p"})", true, 7, ""},
      {R"({"path":"p","name":"n","extension":"e"})", false, {}, "missing field `size`"},
      {R"({"path":"p","name":"n","extension":"e","size":-1})",
       false,
       {},
       "invalid value: integer `-1`, expected u64"},
      {R"({"path":"p","name":"n","extension":"e","size":1.5})",
       false,
       {},
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"path":"p","name":"n","extension":"e","size":1,"modified":-3})",
       false,
       {},
       "invalid value: integer `-3`, expected u64"},
      {R"({"path":"p","path":"q","name":"n","extension":"e","size":1})",
       false,
       {},
       "duplicate field `path`"},
      {R"({"path":5,"name":"n","extension":"e","size":1})",
       false,
       {},
       "invalid type: integer `5`, expected a string"},
      {R"("p")", false, {}, "invalid type: string \"p\", expected struct FileRecord"},
  };
  for (const auto& c : casi) {
    auto r = deserializza_file_record_testo(c.testo);
    // Asserting validity first keeps the test from reading the value or the error of the wrong
    // alternative.
    ASSERT_EQ(r.has_value(), c.valido) << c.testo;
    if (c.valido) {
      EXPECT_EQ(r->modified, c.modified) << c.testo;
      EXPECT_EQ(r->path, "p");
    } else {
      EXPECT_EQ(r.error(), c.errore) << c.testo;
    }
  }
}

// A written list reads back equal. A list with one bad element is refused whole, with that
// element's own error. An object where a list is expected is refused too.
TEST(FileRecordJson, ListaRifiutataPerUnElemento) {
  std::vector<FileRecord> lista = {{"a", "a", "", 1, 2}, {"b", "b", "pdf", 3, std::nullopt}};
  auto testo = json::scrivi_compatto(lista_file_record_in_json(lista));
  auto letta = deserializza_lista_file_record_testo(testo);
  ASSERT_TRUE(letta);
  EXPECT_EQ(*letta, lista);

  auto v = json::analizza(R"([{"path":"p","name":"n","extension":"e","size":1},{"path":"p"}])");
  ASSERT_TRUE(v);
  auto rifiutata = deserializza_lista_file_record_valore(*v);
  ASSERT_FALSE(rifiutata);
  EXPECT_EQ(rifiutata.error(), "missing field `name`");
  EXPECT_FALSE(deserializza_lista_file_record_testo("{}"));
}

}  // namespace
}  // namespace velmasta::search
