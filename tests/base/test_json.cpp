/*
 * Exercises the strict JSON layer: analizza parses text into a Valore, leggi_oggetto with in()
 * bindings maps an object onto a struct, and leggi_testo chains both so that each failure comes
 * back as one error string. The reading tests pin the exact wording of errors for duplicates, byte
 * order marks, trailing data, NUL bytes, wrong types, missing fields and deep nesting. They also
 * check key order over very large objects. The writing tests check pretty and compact output, and
 * that aggiungi_testo escapes a string as the compact writer does.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"

namespace velmasta::json {
namespace {

struct Esempio {
  std::string testo;
  bool letto;
  std::vector<std::string> lista;
  std::optional<std::uint64_t> quando;
};

// Fields marked false are optional, so letto and quando may be absent while testo and lista must
// be present. The label given here names the expected type in errors such as "expected struct
// Esempio".
Esito<Esempio> leggi_esempio(const Valore& v) {
  Esempio e{};
  auto r = leggi_oggetto(v, "struct Esempio",
                         {{"testo", in(e.testo)},
                          {"letto", in(e.letto), false},
                          {"lista", in(e.lista)},
                          {"quando", in(e.quando), false}});
  if (!r) return errore(r.error());
  return e;
}

Esito<Esempio> leggi(std::string_view t) { return leggi_testo<Esempio>(t, leggi_esempio); }

TEST(JsonRigoroso, LeggeUnRecordSaltandoLeChiaviIgnote) {
  // The unknown key altro holds a nested object and array and is skipped without error; quando
  // given as null leaves the optional empty.
  auto e = leggi(R"({"altro":{"x":[1,2]},"testo":"ciao","lista":["a","b"],"quando":null})");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->testo, "ciao");
  EXPECT_EQ(e->lista, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(e->quando.has_value());
}

TEST(JsonRigoroso, RifiutiConIlTestoDelLivelloJson) {
  struct Caso {
    std::string testo;
    std::string messaggio;  // a piece of the expected error
  };
  // Duplicate keys are refused at any depth, the empty key included. A NUL after the document is
  // reported by name, while one inside a string is a plain parse error; the lengths 28 and 25 keep
  // the embedded NUL inside the std::string.
  std::vector<Caso> casi = {
      {R"({"testo":"a","lista":[],"testo":"b"})", "duplicate field `testo`"},
      {R"({"testo":"a","lista":[],"x":{"k":1,"k":2}})", "duplicate field `k`"},
      {"\xEF\xBB\xBF{\"testo\":\"a\",\"lista\":[]}", "byte order mark"},
      {R"({"testo":"a","lista":[]} x)", "parse error"},
      {std::string("{\"testo\":\"a\",\"lista\":[]} \0 x", 28), "NUL byte"},
      {std::string("{\"testo\":\"a\0\",\"lista\":[]}", 25), "parse error"},
      {R"({"testo":null,"lista":[]})", "invalid type: null, expected a string"},
      {R"({"testo":"a","lista":[],"letto":0})", "invalid type: integer `0`, expected a boolean"},
      {R"({"lista":[]})", "missing field `testo`"},
      {R"({"testo":"a","lista":[],"quando":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"testo":"a","lista":[],"quando":1.0})", "floating point"},
      {R"([1])", "invalid type: sequence, expected struct Esempio"},
      {"", "parse error"},
      {"{\"testo\":\"\xC3\",\"lista\":[]}", "parse error"},
      {R"({"testo":"a","":"1","lista":[],"":"2"})", "duplicate field ``"},
      {R"({"testo":"a","lista":[],"k":{"":1,"":2}})", "duplicate field ``"},
  };
  for (const auto& c : casi) {
    auto e = leggi(c.testo);
    ASSERT_FALSE(e) << c.testo;
    EXPECT_NE(e.error().find(c.messaggio), std::string::npos) << c.testo << " -> " << e.error();
  }
}

// A damaged or hostile file nested far deeper than any record of the program must give an
// error, not exhaust the stack while the value is built or copied.
TEST(JsonRigoroso, AnnidamentoProfondoRifiutato) {
  const std::size_t n = 200000;
  auto e =
      leggi(R"({"x":)" + std::string(n, '[') + std::string(n, ']') + R"(,"testo":"a","lista":[]})");
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().find("nesting"), std::string::npos) << e.error();
  // Even a lone run of opening braces, with no closing part at all, is refused.
  EXPECT_FALSE(analizza(std::string(n, '{')));
  // Moderate depth still reads.
  EXPECT_TRUE(analizza(std::string(100, '[') + std::string(100, ']')));
}

std::string oggetto_di_chiavi(std::size_t n, std::string_view coda = "") {
  std::string s = "{";
  for (std::size_t i = 0; i < n; ++i)
    s += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  s += coda;
  s += "\"fine\":0}";
  return s;
}

// Hundreds of thousands of distinct keys, as a hostile answer may send: read in their order,
// and a key given twice still found, the first one in document order.
TEST(JsonRigoroso, MoltissimeChiaviInOrdineEDoppieTrovate) {
  // The 320000 generated keys plus the final "fine" give 320001 members, and the first and
  // next-to-last entries show that the object keeps insertion order.
  auto v = analizza(oggetto_di_chiavi(320000));
  ASSERT_TRUE(v) << v.error();
  ASSERT_EQ(v->size(), 320001u);
  EXPECT_EQ(v->begin().key(), "k0");
  EXPECT_EQ(std::prev(v->end(), 2).key(), "k319999");
  EXPECT_EQ(v->at("k123456"), 123456);

  // The repeat of k250000 comes before the repeat of k7 in the text, so k250000 is the key
  // reported.
  auto doppia = analizza(oggetto_di_chiavi(320000, R"("k250000":1,"k7":2,)"));
  ASSERT_FALSE(doppia);
  EXPECT_EQ(doppia.error(), "duplicate field `k250000`");
  EXPECT_EQ(analizza(oggetto_di_chiavi(40, R"("k7":2,)")).error(), "duplicate field `k7`");
}

TEST(JsonRigoroso, TipoErratoPrimaDellaChiaveMancante) {
  // lista has the wrong type and testo is missing; the type error is the one reported.
  auto e = leggi(R"({"lista":5})");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "invalid type: integer `5`, expected a sequence");
}

TEST(JsonRigoroso, InteriSenzaSegnoAiLimiti) {
  EXPECT_EQ(*come_u32(*analizza("4294967295")), 4294967295u);
  EXPECT_FALSE(come_u32(*analizza("4294967296")));
  EXPECT_EQ(*come_u64(*analizza("18446744073709551615")), 18446744073709551615ull);
  EXPECT_FALSE(come_u64(*analizza("18446744073709551616")));
  EXPECT_EQ(*come_u64(*analizza("-0")), 0u);
}

TEST(JsonScrittura, BelloECompatto) {
  Valore v = Valore::object();
  // The keys are written back as z, a, n, in insertion order, not sorted.
  v["z"] = std::vector<std::string>{};
  v["a"] = std::vector<std::string>{"x"};
  v["n"] = "\xC3";  // not UTF-8: written as U+FFFD, never thrown
  EXPECT_EQ(scrivi_bello(v),
            "{\n  \"z\": [],\n  \"a\": [\n    \"x\"\n  ],\n  \"n\": \"\xEF\xBF\xBD\"\n}");
  EXPECT_EQ(scrivi_compatto(v), "{\"z\":[],\"a\":[\"x\"],\"n\":\"\xEF\xBF\xBD\"}");
}

TEST(JsonScrittura, TestoDirettoComeIlScrittore) {
  std::string controlli;
  for (char c = 0; c < 0x20; ++c) controlli += c;
  const std::vector<std::string> casi = {"",
                                         "semplice",
                                         "C:\\Docs\\\"virgolette\"/x",
                                         controlli + "\x7F fine",
                                         "città — «ok» \xF0\x9F\x98\x80",
                                         "rotto \xC3 e \xFF\xFE dopo",
                                         "\xED\xA0\x80 surrogato"};
  // Starting from "x" shows that aggiungi_testo appends. The result must match the compact writer
  // for control characters, DEL, non-ASCII text, invalid bytes and an encoded surrogate.
  for (const auto& c : casi) {
    std::string out = "x";
    aggiungi_testo(out, c);
    EXPECT_EQ(out, "x" + scrivi_compatto(Valore(c))) << c;
  }
}

}  // namespace
}  // namespace velmasta::json
