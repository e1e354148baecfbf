/*
 * Checks the requests the assistant client builds and the answers it reads back: each tool's fixed
 * definition, the exact text or content blocks sent for the three tools, and how tool input
 * becomes results. Each end-to-end test builds a Scenario, which primes a stub server with one
 * canned answer and holds a client that talks to it. The test calls the client, then inspects the
 * single request the stub recorded. The raccogli_* readers are also driven directly with
 * hand-written JSON to pin their rules, and the base64 encoder is checked against fixed vectors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "claude/base64.hpp"
#include "claude/richieste.hpp"
#include "scenario.hpp"

namespace velmasta::claude {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

records::ProfiloUtente profilo_prova() {
  records::ProfiloUtente p;
  p.occupazione = "Architetta";
  p.uso_pc = "Lavoro";
  p.ha_clienti = true;
  p.raggruppa_per = {"cliente"};
  p.lingua_nomi = "italiano";
  return p;
}

// Rendered once at static initialisation from the same profile the tests send, so the expected
// messages splice in whatever the describer writes and only the text around the profile is checked
// here.
const std::string PROFILO = records::descrivi_profilo(profilo_prova());

// The one request the stub received, parsed.
json::Valore corpo_ricevuto(const Scenario& s) {
  // The count check is non-fatal; with no request at all, at() then throws, which gtest reports as
  // a failure. The body is assumed to parse.
  auto ricevute = s.server.ricevute();
  EXPECT_EQ(ricevute.size(), 1u);
  return *json::analizza(ricevute.at(0).corpo);
}

// The request went to this tool with this model; the rest of each tool is checked below.
void verifica_strumento(const json::Valore& corpo, std::string_view modello,
                        std::string_view nome) {
  // Only the first tool and first message are looked at; each tool's full definition is compared
  // field by field in the Strumenti suite.
  EXPECT_EQ(corpo["model"], modello);
  EXPECT_EQ(corpo["tools"][0]["name"], nome);
  EXPECT_EQ(corpo["messages"][0]["role"], "user");
}

// One row of expected tool definition; nome doubles as the instantiation name and is what PrintTo
// shows for a failing case.
struct CasoStrumento {
  const char* nome;
  Strumento (*strumento)();
  std::string_view modello;
  std::string_view sistema;
  std::string_view descrizione;
  // The schema as compact serialised text. Keys are written here in alphabetical order in every
  // row, so the textual comparison holds only if scrivi_corpo emits them that way.
  std::string_view schema;
  std::uint32_t max_tokens;
};

// Without this, gtest would print a failing parameter as a byte dump of the struct.
void PrintTo(const CasoStrumento& c, std::ostream* os) { *os << c.nome; }

class Strumenti : public ::testing::TestWithParam<CasoStrumento> {};

TEST_P(Strumenti, DefinizioneEsatta) {
  const auto& c = GetParam();
  const Strumento s = c.strumento();
  EXPECT_EQ(s.nome, c.nome);
  EXPECT_EQ(s.modello, c.modello);
  EXPECT_EQ(s.sistema, c.sistema);
  EXPECT_EQ(s.descrizione, c.descrizione);
  // Compared as serialised text, so key order and spacing must match exactly, not just the JSON
  // value.
  EXPECT_EQ(scrivi_corpo(s.schema), c.schema);
  EXPECT_EQ(s.max_tokens, c.max_tokens);
}

// The name-based tool differs from the other two in model, requires only path and adds the boolean
// serve_contenuto; the content tool requires destinazione as well. max_tokens is 4096 for the
// structure and 8000 for both assignment tools.
INSTANTIATE_TEST_SUITE_P(
    Richieste, Strumenti,
    ::testing::Values(
        CasoStrumento{
            "progetta_struttura", strumento_progetta_struttura, "claude-sonnet-5",
            "Sei un assistente che progetta strutture di cartelle chiare e coerenti col modo di "
            "lavorare dell'utente.",
            "Restituisce la struttura di cartelle proposta.",
            R"({"additionalProperties":false,"properties":{"cartelle":{"items":{)"
            R"("additionalProperties":false,"properties":{"descrizione":{"type":"string"},)"
            R"("percorso":{"type":"string"}},"required":["percorso","descrizione"],)"
            R"("type":"object"},"type":"array"}},"required":["cartelle"],"type":"object"})",
            4096},
        CasoStrumento{
            "assegna_file", strumento_assegna_file, "claude-haiku-4-5",
            "Assegni ogni file a una cartella esistente. Non inventare cartelle nuove.",
            "Restituisce la destinazione di ogni file.",
            R"({"additionalProperties":false,"properties":{"assegnazioni":{"items":{)"
            R"("additionalProperties":false,"properties":{"destinazione":{"type":"string"},)"
            R"("motivo":{"type":"string"},"path":{"type":"string"},)"
            R"("serve_contenuto":{"type":"boolean"}},"required":["path"],"type":"object"},)"
            R"("type":"array"}},"required":["assegnazioni"],"type":"object"})",
            8000},
        CasoStrumento{
            "assegna_contenuto", strumento_assegna_contenuto, "claude-sonnet-5",
            "Assegni ogni file a una cartella (esistente o nuova adatta). Non lasciare file senza "
            "destinazione.",
            "Restituisce la destinazione di ogni file letto.",
            R"({"additionalProperties":false,"properties":{"assegnazioni":{"items":{)"
            R"("additionalProperties":false,"properties":{"destinazione":{"type":"string"},)"
            R"("motivo":{"type":"string"},"path":{"type":"string"}},)"
            R"("required":["path","destinazione"],"type":"object"},)"
            R"("type":"array"}},"required":["assegnazioni"],"type":"object"})",
            8000}),
    [](const auto& info) { return std::string(info.param.nome); });

// The answer holds a blank path, which is dropped, and an entry with no descrizione, which is
// kept, so descrizione is optional when reading.
TEST(Richieste, ProgettaStruttura) {
  Scenario s({prova::risposta_strumento(
      "progetta_struttura",
      R"({"cartelle":[{"percorso":"Lavoro","descrizione":"x"},{"percorso":"  "},)"
      R"({"percorso":"Foto/Viaggi"}]})")});
  RiassuntoFile r;
  // Extensions a to y with counts 1 to 25; the expected message lists only a:1 through t:20, so
  // the summary keeps the first 20 extensions in the order given.
  for (char c = 'a'; c <= 'y'; ++c) r.estensioni.emplace_back(std::string(1, c), c - 'a' + 1);
  r.cartelle = {"Documenti", "Foto"};
  r.nomi = {"a.txt", "b.pdf"};
  r.totale = 42;
  auto esito = s.cliente.progetta_struttura(profilo_prova(), r);
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (std::vector<std::string>{"Lavoro", "Foto/Viaggi"}));

  auto corpo = corpo_ricevuto(s);
  verifica_strumento(corpo, "claude-sonnet-5", "progetta_struttura");
  // Exact text: any change of prompt wording must be mirrored here.
  EXPECT_EQ(corpo["messages"][0]["content"],
            "Profilo utente:\n" + PROFILO +
                "\n\nRiassunto dei file (solo metadati):\n- totale: 42\n- estensioni "
                "(tipo:conteggio): a:1, b:2, c:3, d:4, e:5, f:6, g:7, h:8, i:9, j:10, k:11, l:12, "
                "m:13, n:14, o:15, p:16, q:17, r:18, s:19, t:20\n- cartelle presenti: Documenti, "
                "Foto\n- campione di nomi file: a.txt, b.pdf\n\nProgetta UNA struttura di cartelle "
                "su misura per questo utente. Usa percorsi relativi con '/' (es. "
                "'Clienti/Acme/Fatture'). Rispondi solo tramite lo strumento.");
}

TEST(Richieste, AssegnaFile) {
  // Path and name hold quotes and backslashes; the expected message line shows them raw, so
  // metadata lines are written without escaping.
  Scenario s({prova::risposta_strumento(
      "assegna_file", R"({"assegnazioni":[{"path":"C:\\a\\\"x\".pdf","destinazione":"Lavoro",)"
                      R"("motivo":"fattura"},{"path":"C:\\b.jpg","serve_contenuto":true}]})")});
  // The two trailing numeric fields, one of them empty for the second file, never appear in the
  // message: only path, nome and tipo are sent.
  std::vector<search::FileRecord> file = {{"C:\\a\\\"x\".pdf", "\"x\".pdf", "pdf", 10, 5},
                                          {"C:\\b.jpg", "b.jpg", "jpg", 20, std::nullopt}};
  auto esito = s.cliente.assegna_file(profilo_prova(), {"Lavoro", "Foto/2024"}, file);
  ASSERT_TRUE(esito) << esito.error();
  // serve_contenuto true with no destinazione becomes DaLeggere; motivo is carried into Assegnato.
  EXPECT_EQ(*esito,
            (std::vector<EsitoAssegnazione>{Assegnato{"C:\\a\\\"x\".pdf", "Lavoro", "fattura"},
                                            DaLeggere{"C:\\b.jpg"}}));

  auto corpo = corpo_ricevuto(s);
  verifica_strumento(corpo, "claude-haiku-4-5", "assegna_file");
  EXPECT_EQ(
      corpo["messages"][0]["content"],
      "Profilo utente:\n" + PROFILO +
          "\n\nStruttura di cartelle DISPONIBILE (usa solo queste, esatte):\nLavoro\n"
          "Foto/2024\n\nFile da assegnare (metadati):\n"
          "{path: \"C:\\a\\\"x\".pdf\", nome: \"\"x\".pdf\", tipo: \"pdf\"}\n"
          "{path: \"C:\\b.jpg\", nome: \"b.jpg\", tipo: \"jpg\"}\n\nPer ogni file: se il NOME "
          "basta a collocarlo, metti 'destinazione' a UNA delle cartelle disponibili. Se il "
          "nome NON basta, metti 'serve_contenuto': true (NON assegnare a caso). Riporta il "
          "'path' esatto ricevuto. Rispondi solo tramite lo strumento.");
}

TEST(Richieste, AssegnaContenuto) {
  Scenario s({prova::risposta_strumento(
      "assegna_contenuto",
      R"({"assegnazioni":[{"path":"/t.txt","destinazione":"Note"},)"
      R"({"path":"/f.jpg","destinazione":"Foto/Nuova","motivo":"mare"},{"path":"/x"}]})")});
  // Three kinds of preview: text, image bytes and none. The answer also names an unknown path /x
  // with no destinazione, which is dropped, and omits /n.docx, which simply does not appear in the
  // result.
  std::vector<FileConAnteprima> file = {
      {{"/t.txt", "t.txt", "txt", 3, 1}, contenuto::Testo{"ciao"}},
      {{"/f.jpg", "f.jpg", "jpg", 3, 1}, contenuto::Immagine{"\xff\xd8\xff", "image/jpeg"}},
      {{"/n.docx", "n.docx", "docx", 3, 1}, std::nullopt},
  };
  auto esito = s.cliente.assegna_contenuto(profilo_prova(), {"Note"}, file);
  ASSERT_TRUE(esito) << esito.error();
  // A missing motivo reads as an empty string.
  EXPECT_EQ(*esito, (std::vector<AssegnazioneContenuto>{{"/t.txt", "Note", ""},
                                                        {"/f.jpg", "Foto/Nuova", "mare"}}));

  auto corpo = corpo_ricevuto(s);
  verifica_strumento(corpo, "claude-sonnet-5", "assegna_contenuto");
  const auto& blocchi = corpo["messages"][0]["content"];
  // One leading instruction block, then two blocks per file, a header and its preview: 1 + 3 × 2 =
  // 7.
  ASSERT_EQ(blocchi.size(), 7u);
  EXPECT_EQ(
      blocchi[0]["text"],
      "Profilo utente:\n" + PROFILO +
          "\n\nStruttura di cartelle ATTUALE:\nNote\n\nPer ciascun file qui sotto (con la sua "
          "anteprima/immagine) assegna 'destinazione' a UNA cartella. Preferisci SEMPRE una "
          "cartella esistente adatta, anche se il nome è leggermente diverso. Crea una "
          "cartella NUOVA (path sotto la destinazione) SOLO se nessuna esistente è "
          "appropriata. Riporta il 'path' esatto del file. Rispondi solo tramite lo "
          "strumento.");
  EXPECT_EQ(scrivi_corpo(blocchi[1]),
            R"({"text":"FILE path=\"/t.txt\" nome=\"t.txt\" tipo=\"txt\":","type":"text"})");
  // A text preview becomes its own text block, prefixed with "contenuto:" and a newline.
  EXPECT_EQ(scrivi_corpo(blocchi[2]), R"({"text":"contenuto:\nciao","type":"text"})");
  EXPECT_EQ(blocchi[3]["text"], "FILE path=\"/f.jpg\" nome=\"f.jpg\" tipo=\"jpg\":");
  // An image preview becomes a base64 image block with its media type; the three input bytes
  // encode to four characters with no padding.
  EXPECT_EQ(
      scrivi_corpo(blocchi[4]),
      R"({"source":{"data":"/9j/","media_type":"image/jpeg","type":"base64"},"type":"image"})");
  EXPECT_EQ(blocchi[5]["text"], "FILE path=\"/n.docx\" nome=\"n.docx\" tipo=\"docx\":");
  // A file with no preview still gets a second block, so every file keeps the two-block shape.
  EXPECT_EQ(blocchi[6]["text"], "(nessuna anteprima disponibile: decidi dal nome)");
}

TEST(Richieste, ElencoDiCartelleVuoto) {
  // With no folders and no files the list sections become bare newlines while the instructions
  // around them stay.
  EXPECT_THAT(messaggio_assegnazione(profilo_prova(), {}, {}),
              HasSubstr("(usa solo queste, esatte):\n\n\nFile da assegnare (metadati):\n\n\nPer"));
  auto blocchi = blocchi_contenuto(profilo_prova(), {}, {});
  // No files leaves only the instruction block.
  ASSERT_EQ(blocchi.size(), 1u);
  EXPECT_THAT(std::get<Testo>(blocchi[0]).testo,
              HasSubstr("Struttura di cartelle ATTUALE:\n\n\nPer ciascun"));
  RiassuntoFile vuoto;
  // A default summary renders total 0 and nothing after each list label.
  EXPECT_THAT(messaggio_struttura(profilo_prova(), vuoto),
              HasSubstr("- totale: 0\n- estensioni (tipo:conteggio): \n- cartelle presenti: \n- "
                        "campione di nomi file: \n\n"));
}

TEST(Richieste, ErroreDelClientRestituitoTalQuale) {
  // A transport failure comes back as the client's error string unchanged, shaped "HTTP status
  // reason: body".
  Scenario s({prova::risposta_http(400, "Bad Request", "no")});
  auto a = s.cliente.assegna_file(profilo_prova(), {"X"}, {});
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "HTTP 400 Bad Request: no");
  // Held as its interface, as plan building holds it.
  Scenario t({prova::risposta_strumento("altro_strumento", "{}")});
  std::unique_ptr<Assistente> assistente = std::make_unique<ClienteClaude>(std::move(t.cliente));
  auto b = assistente->progetta_struttura(profilo_prova(), {});
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "nessun blocco tool_use 'progetta_struttura' nella risposta");
}

// Records a failure and returns a default value when the input does not parse, so the reader under
// test is still called.
json::Valore analizzato(std::string_view testo) {
  auto v = json::analizza(testo);
  EXPECT_TRUE(v) << testo;
  return v ? *v : json::Valore();
}

TEST(Richieste, LetturaDellaStruttura) {
  // Only object entries whose percorso is a string with a non-blank character survive; blank
  // strings, numbers, entries with no percorso and bare strings are skipped. The kept path is not
  // trimmed.
  EXPECT_EQ(raccogli_percorsi_struttura(
                analizzato(R"({"cartelle":[{"percorso":"   "},{"percorso":5},{"descrizione":"d"},)"
                           R"("Lavoro",{"percorso":" Lavoro/Fatture "}]})")),
            std::vector<std::string>{" Lavoro/Fatture "});
  // Each of these root shapes gives an empty list rather than an error.
  for (const char* forma : {R"({"cartelle":null})", "{}", "[]", R"({"cartelle":{}})", "null"}) {
    EXPECT_TRUE(raccogli_percorsi_struttura(analizzato(forma)).empty()) << forma;
  }
}

TEST(Richieste, LetturaDelleAssegnazioniPerNome) {
  // Traced rules: serve_contenuto true wins over a destinazione (a); only boolean true counts, so
  // the string "true" does not (b). A blank, missing or non-string destinazione gives DaLeggere
  // (c, d, g). Entries with no string path, and non-objects, are dropped. A non-string motivo
  // becomes empty (b). Destinations are kept untrimmed and are not checked against any folder list
  // (f).
  auto esito = raccogli_assegnazioni_nome(analizzato(R"({"assegnazioni":[
      {"path":"a","serve_contenuto":true,"destinazione":"Lavoro"},
      {"path":"b","serve_contenuto":"true","destinazione":"Lavoro","motivo":7},
      {"path":"c","destinazione":" \t "},
      {"path":"d"},
      {"destinazione":"Lavoro"},
      {"path":5,"destinazione":"Lavoro"},
      "e",
      {"path":"f","destinazione":"Inventata ","serve_contenuto":false,"motivo":"m"},
      {"path":"g","destinazione":3}]})"));
  EXPECT_EQ(esito, (std::vector<EsitoAssegnazione>{
                       DaLeggere{"a"}, Assegnato{"b", "Lavoro", ""}, DaLeggere{"c"}, DaLeggere{"d"},
                       Assegnato{"f", "Inventata ", "m"}, DaLeggere{"g"}}));
  // A non-array assegnazioni or a non-object root gives an empty result.
  EXPECT_TRUE(raccogli_assegnazioni_nome(analizzato(R"({"assegnazioni":"x"})")).empty());
  EXPECT_TRUE(raccogli_assegnazioni_nome(analizzato("[1]")).empty());
}

TEST(Richieste, LetturaDelleAssegnazioniPerContenuto) {
  // Unlike the name reader, an entry with no usable destinazione is dropped instead of becoming a
  // request to read. A null motivo becomes empty, and the leading space of " Nuova/Sotto" is kept.
  auto esito = raccogli_assegnazioni_contenuto(analizzato(R"({"assegnazioni":[
      {"path":"a"},
      {"path":"b","destinazione":"  "},
      {"path":"c","destinazione":" Nuova/Sotto","motivo":"m"},
      {"path":1,"destinazione":"X"},
      {"path":"d","destinazione":"X","motivo":null},
      []]})"));
  EXPECT_EQ(esito,
            (std::vector<AssegnazioneContenuto>{{"c", " Nuova/Sotto", "m"}, {"d", "X", ""}}));
  EXPECT_TRUE(raccogli_assegnazioni_contenuto(analizzato("{}")).empty());
  EXPECT_TRUE(raccogli_assegnazioni_contenuto(analizzato("\"x\"")).empty());
}

// An answer nested far deeper than any real one is refused by the JSON reader like any other
// answer that does not read, and nothing crashes on the way.
TEST(Richieste, RispostaAnnidataMoltoProfonda) {
  constexpr std::size_t LIVELLI = 200'000;
  // 200,000 levels of nested arrays as the tool input; the reader's error text must contain
  // "nesting".
  Scenario s({prova::risposta_strumento("progetta_struttura",
                                        std::string(LIVELLI, '[') + std::string(LIVELLI, ']'))});
  auto esito = s.cliente.progetta_struttura(profilo_prova(), {});
  ASSERT_FALSE(esito);
  EXPECT_NE(esito.error().find("nesting"), std::string::npos) << esito.error();
}

// An answer whose tool input holds a third of a million distinct keys besides its list reads
// like any other (the reader's cost per key does not grow with the object).
TEST(Richieste, RispostaConMoltissimeChiavi) {
  std::string input = R"({"assegnazioni":[{"path":"/a.pdf","destinazione":"Lavoro"}])";
  // 320,000 extra keys follow the list in the same object. The reader must still find
  // assegnazioni, and the extra keys must leave the result unchanged.
  for (int i = 0; i < 320'000; ++i) input += ",\"x" + std::to_string(i) + "\":0";
  input += "}";
  Scenario s({prova::risposta_strumento("assegna_file", input)});
  auto esito =
      s.cliente.assegna_file(profilo_prova(), {"Lavoro"}, {{"/a.pdf", "a.pdf", "pdf", 1, 1}});
  ASSERT_TRUE(esito) << esito.error();
  EXPECT_EQ(*esito, (std::vector<EsitoAssegnazione>{Assegnato{"/a.pdf", "Lavoro", ""}}));
}

TEST(Richieste, Base64Standard) {
  // With "=" padding, one leftover byte gives two "=" and two leftover bytes give one. The last
  // case exercises the "+" and "/" characters of the standard alphabet.
  const std::vector<std::pair<std::string, std::string>> casi = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [byte, atteso] : casi) EXPECT_EQ(codifica_base64(byte), atteso) << atteso;
}

}  // namespace
}  // namespace velmasta::claude
