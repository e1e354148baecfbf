/*
 * Tests the JSON form of a PianoVelmasto. serializza_piano writes the compact text and
 * serializza_piano_esteso writes an indented one. deserializza_piano_valore reads a parsed
 * json::Valore back into a plan. The fixture esempio and the exact text COMPATTO fix the member
 * order and escaping. Reading accepts members in any order, drops unknown ones, checks each
 * integer's width, and the tests match its refusals by substring. argomento_piano puts the same
 * reader behind a command's "plan" argument and adds the names of the key and the command to its
 * errors.
 */
#include <gtest/gtest.h>

#include "organizer/piano.hpp"

namespace velmasta::organizer {
namespace {

// Its strings hold backslashes, escaped quotes, a non-ASCII letter and an empty reason, so one
// plan checks every escaping rule in both writers.
PianoVelmasto esempio() {
  return {1700000000,
          {"claude-sonnet-5", "claude-haiku-4-5"},
          {"Lavoro/Fatture", "Foto"},
          {{"C:\\Users\\a\\f.pdf", "Lavoro/Fatture", "fattura \"2024\""},
           {"/home/a/è.jpg", "Foto", ""}},
          0};
}

// The compact form has no spaces, and keys follow the struct order, with both model names nested
// under "modello".
const char* const COMPATTO =
    R"({"creato":1700000000,"modello":{"struttura":"claude-sonnet-5",)"
    R"("assegnazione":"claude-haiku-4-5"},"cartelle":["Lavoro/Fatture","Foto"],)"
    R"("spostamenti":[{"origine":"C:\\Users\\a\\f.pdf","destinazione":"Lavoro/Fatture",)"
    R"("motivo":"fattura \"2024\""},{"origine":"/home/a/è.jpg","destinazione":"Foto",)"
    R"("motivo":""}],"da_rivedere":0})";

TEST(Piano, FormaCompattaEsatta) {
  EXPECT_EQ(serializza_piano(esempio()), COMPATTO);
  // Only quotation marks, backslashes and control characters are escaped.
  EXPECT_EQ(
      json::scrivi_compatto(spostamento_in_json({"«a»/", "\\", "x\tç\x01\x7f"})),
      std::string(R"({"origine":"«a»/","destinazione":"\\","motivo":"x\tç\u0001)") + "\x7f\"}");
}

// The extended form uses two-space indents and ": " after each key, puts every array element on
// its own line, and ends without a newline.
TEST(Piano, FormaEstesaEsatta) {
  EXPECT_EQ(serializza_piano_esteso(esempio()),
            "{\n"
            "  \"creato\": 1700000000,\n"
            "  \"modello\": {\n"
            "    \"struttura\": \"claude-sonnet-5\",\n"
            "    \"assegnazione\": \"claude-haiku-4-5\"\n"
            "  },\n"
            "  \"cartelle\": [\n"
            "    \"Lavoro/Fatture\",\n"
            "    \"Foto\"\n"
            "  ],\n"
            "  \"spostamenti\": [\n"
            "    {\n"
            "      \"origine\": \"C:\\\\Users\\\\a\\\\f.pdf\",\n"
            "      \"destinazione\": \"Lavoro/Fatture\",\n"
            "      \"motivo\": \"fattura \\\"2024\\\"\"\n"
            "    },\n"
            "    {\n"
            "      \"origine\": \"/home/a/è.jpg\",\n"
            "      \"destinazione\": \"Foto\",\n"
            "      \"motivo\": \"\"\n"
            "    }\n"
            "  ],\n"
            "  \"da_rivedere\": 0\n"
            "}");
}

TEST(Piano, PianoVuotoNeiDueVersi) {
  PianoVelmasto vuoto;
  // A default plan writes zeros and empty strings, and empty arrays stay on one line as [] instead
  // of being opened across lines.
  EXPECT_EQ(serializza_piano_esteso(vuoto),
            "{\n  \"creato\": 0,\n  \"modello\": {\n    \"struttura\": \"\",\n"
            "    \"assegnazione\": \"\"\n  },\n  \"cartelle\": [],\n  \"spostamenti\": [],\n"
            "  \"da_rivedere\": 0\n}");
  // Going through json::analizza proves the compact text of the empty plan parses and reads back
  // equal to the default.
  auto letto = deserializza_piano_valore(*json::analizza(serializza_piano(vuoto)));
  ASSERT_TRUE(letto) << letto.error();
  EXPECT_EQ(*letto, vuoto);
}

// Input key order does not matter and the unknown members "extra" and "in_piu" are dropped, so
// writing the result again gives exactly COMPATTO.
TEST(Piano, MembriInQualsiasiOrdineEExtraPersi) {
  auto v = json::analizza(
      R"({"da_rivedere":0,"extra":[1,{"x":null}],"spostamenti":[{"motivo":"fattura \"2024\"",)"
      R"("destinazione":"Lavoro/Fatture","origine":"C:\\Users\\a\\f.pdf","in_piu":true},)"
      R"({"origine":"/home/a/è.jpg","motivo":"","destinazione":"Foto"}],)"
      R"("cartelle":["Lavoro/Fatture","Foto"],)"
      R"("modello":{"assegnazione":"claude-haiku-4-5","struttura":"claude-sonnet-5"},)"
      R"("creato":1700000000})");
  ASSERT_TRUE(v);
  auto p = deserializza_piano_valore(*v);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*p, esempio());
  EXPECT_EQ(serializza_piano(*p), COMPATTO);
}

// creato is read as a 64-bit unsigned and da_rivedere as a 32-bit unsigned. Both maxima pass and
// are written back digit for digit, with no trip through floating point.
TEST(Piano, LimitiDeiNumeri) {
  auto con = [](std::string creato, std::string da_rivedere) {
    return R"({"creato":)" + creato +
           R"(,"modello":{"struttura":"","assegnazione":""},"cartelle":[],"spostamenti":[],)" +
           R"("da_rivedere":)" + da_rivedere + "}";
  };
  auto p = deserializza_piano_valore(*json::analizza(con("18446744073709551615", "4294967295")));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->creato, 18446744073709551615ull);
  EXPECT_EQ(p->da_rivedere, 4294967295u);
  EXPECT_EQ(serializza_piano(*p), con("18446744073709551615", "4294967295"));
}

TEST(Piano, RifiutiDelLettore) {
  const std::string base_modello = R"("modello":{"struttura":"s","assegnazione":"a"})";
  auto piano = [&](std::string creato, std::string spostamenti, std::string da_rivedere) {
    return "{\"creato\":" + creato + "," + base_modello + ",\"cartelle\":[],\"spostamenti\":[" +
           spostamenti + "],\"da_rivedere\":" + da_rivedere + "}";
  };
  struct Caso {
    std::string testo;
    std::string errore;
  };
  // Every text here is valid JSON, so each refusal comes from the record reader. 1e3 is refused as
  // floating point even though its value is whole. A null is refused where a string or struct is
  // expected instead of becoming a default, and a missing member is named.
  std::vector<Caso> casi = {
      {piano("-1", "", "0"), "invalid value: integer `-1`, expected u64"},
      {piano("1.0", "", "0"), "invalid type: floating point `1.0`, expected u64"},
      {piano("1e3", "", "0"), "invalid type: floating point `1000.0`, expected u64"},
      {piano("18446744073709551616", "", "0"), "expected u64"},
      {piano("0", "", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {piano("0", "", "-1"), "invalid value: integer `-1`, expected u32"},
      {piano("null", "", "0"), "invalid type: null, expected u64"},
      {piano("0", R"({"origine":"a","destinazione":"b"})", "0"), "missing field `motivo`"},
      {piano("0", R"({"origine":"a","destinazione":"b","motivo":null})", "0"),
       "invalid type: null, expected a string"},
      {piano("0", "null", "0"), "invalid type: null, expected struct Spostamento"},
      {R"({"creato":0,"modello":null,"cartelle":[],"spostamenti":[],"da_rivedere":0})",
       "invalid type: null, expected struct Modelli"},
      {R"({"creato":0,"modello":{"struttura":"s"},"cartelle":[],"spostamenti":[],"da_rivedere":0})",
       "missing field `assegnazione`"},
      {R"({"creato":0,"modello":{"struttura":"s","assegnazione":"a"},"cartelle":[1],)"
       R"("spostamenti":[],"da_rivedere":0})",
       "invalid type: integer `1`, expected a string"},
      {R"({"creato":0,"modello":{"struttura":"s","assegnazione":"a"},"spostamenti":[]})",
       "missing field `cartelle`"},
      {"[]", "invalid type: sequence, expected struct PianoVelmasto"},
      {"null", "invalid type: null, expected struct PianoVelmasto"},
  };
  for (const auto& c : casi) {
    auto v = json::analizza(c.testo);
    // Asserting the parse first makes sure a later failure is the reader's, not the parser's.
    ASSERT_TRUE(v) << c.testo;
    auto p = deserializza_piano_valore(*v);
    ASSERT_FALSE(p) << c.testo;
    EXPECT_NE(p.error().find(c.errore), std::string::npos) << c.testo << " -> " << p.error();
  }
  // A key given twice is refused by the JSON layer before any record is read.
  EXPECT_FALSE(json::analizza(piano("0", "", "0").replace(1, 0, "\"creato\":1,")));
}

// A missing "plan" key and a bad value inside it both get the same prefix naming the key and the
// command. The command name only appears in the message.
TEST(Piano, ArgomentoDelComando) {
  auto argomenti = json::Valore::object();
  argomenti["plan"] = piano_in_json(esempio());
  auto p = argomento_piano(argomenti, "save_plan");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*p, esempio());

  EXPECT_EQ(argomento_piano(json::Valore::object(), "esegui_piano").error(),
            "invalid args `plan` for command `esegui_piano`: command esegui_piano missing "
            "required key plan");
  // Editing the stored Valore in place puts a negative count into an otherwise valid plan, which
  // fails the 32-bit unsigned check.
  argomenti["plan"]["da_rivedere"] = -1;
  EXPECT_EQ(argomento_piano(argomenti, "save_plan").error(),
            "invalid args `plan` for command `save_plan`: invalid value: integer `-1`, expected "
            "u32");
}

}  // namespace
}  // namespace velmasta::organizer
