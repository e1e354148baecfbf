/*
 * Tests the model client end to end against a local stub server. It covers the exact request
 * bytes, and how each HTTP status and each empty, truncated, oversized or stalled answer becomes
 * an error text after a given number of attempts. It also covers the plain-HTTP rule, the endpoint
 * from VELMASTA_API_URL, validation of the token header, and extraction of the tool input.
 * Scenario wires a ServerStub, the environment variable and a client together; s.server.ricevute()
 * then shows what actually arrived. No case shown makes more than three requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "claude/http.hpp"
#include "scenario.hpp"

namespace velmasta::claude {
namespace {

using prova::PassoStub;
using prova::RispostaStub;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The properties are given as z before a, so the expected request body shows them re-sorted.
json::Valore schema_prova() {
  return json::Valore{{"type", "object"},
                      {"properties", {{"z", {{"type", "string"}}}, {"a", {{"type", "integer"}}}}},
                      {"required", {"z"}}};
}

// The request fields are, in order, model, system text, tool name, description, schema and
// max_tokens, which the expected body shows as 77.
Esito<json::Valore> chiama(Scenario& s, std::string_view testo = "ciao") {
  const auto schema = schema_prova();
  return chiama_strumento_testo(s.cliente, {"m", "sys", "attrezzo", "desc", schema, 77}, testo);
}

TEST(ClienteClaude, ByteEsattiDellaRichiestaDiTesto) {
  Scenario s({prova::risposta_strumento("attrezzo", R"({"ok":1})")});
  auto r = chiama(s, "dimmi \"tutto\"\nè");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, json::Valore({{"ok", 1}}));

  auto ricevute = s.server.ricevute();
  ASSERT_EQ(ricevute.size(), 1u);
  const auto& q = ricevute[0];
  EXPECT_EQ(q.metodo, "POST");
  EXPECT_EQ(q.destinazione, "/v1/messages");
  std::vector<std::string> nomi;
  for (const auto& [nome, valore] : q.intestazioni) nomi.push_back(nome);
  // Header order is fixed, and the indexes 2 and 3 below rely on it.
  EXPECT_EQ(nomi, (std::vector<std::string>{"Host", "Accept", "x-velmasta-token", "content-type",
                                            "Content-Length"}));
  EXPECT_EQ(q.intestazioni[2].second, "tok-123");
  EXPECT_EQ(q.intestazioni[3].second, "application/json");
  // Keys are in byte order at every level, the user text is escaped as JSON, and tool_choice
  // forces the single tool.
  EXPECT_EQ(
      q.corpo,
      R"({"max_tokens":77,"messages":[{"content":"dimmi \"tutto\"\nè","role":"user"}],)"
      R"("model":"m","system":"sys","tool_choice":{"name":"attrezzo","type":"tool"},)"
      R"("tools":[{"description":"desc","input_schema":{"properties":{"a":{"type":"integer"},)"
      R"("z":{"type":"string"}},"required":["z"],"type":"object"},"name":"attrezzo"}]})");
}

TEST(ClienteClaude, ByteEsattiDeiBlocchi) {
  Scenario s({prova::risposta_strumento("attrezzo", "[]")});
  const auto schema = schema_prova();
  auto r = chiama_strumento_blocchi(s.cliente, {"m", "sys", "attrezzo", "desc", schema, 1},
                                    {Testo{"uno"}, Immagine{"image/jpeg", "QUJD"}, Testo{"due"}});
  ASSERT_TRUE(r) << r.error();
  auto corpo = json::analizza(s.server.ricevute().at(0).corpo);
  ASSERT_TRUE(corpo);
  EXPECT_EQ(
      json::scrivi_compatto((*corpo)["messages"][0]["content"]),
      R"([{"text":"uno","type":"text"},)"
      R"({"source":{"data":"QUJD","media_type":"image/jpeg","type":"base64"},"type":"image"},)"
      R"({"text":"due","type":"text"}])");
  // An empty block list gives an empty array, not null.
  EXPECT_EQ(blocchi_in_json({}), json::Valore::array());
}

TEST(ClienteClaude, ChiaviInOrdineDiByteAOgniLivello) {
  json::Valore v{
      {"é", 1}, {"z", {{"b", true}, {"B", nullptr}, {"a", {{{"y", 1}, {"x", 2}}}}}}, {"Z", "s"}};
  // Byte order puts uppercase before lowercase and the two-byte é after all ASCII. Arrays keep
  // their element order, while the objects inside them are sorted too.
  EXPECT_EQ(scrivi_corpo(v), R"({"Z":"s","z":{"B":null,"a":[{"x":2,"y":1}],"b":true},"é":1})");
}

struct CasoStato {
  const char* nome;
  std::vector<RispostaStub> risposte;
  std::string atteso;  // the error text, or "" for the tool input {"ok":1}
  std::size_t richieste;
};

void PrintTo(const CasoStato& c, std::ostream* os) { *os << c.nome; }

class StatiRisposta : public ::testing::TestWithParam<CasoStato> {};

// Each case lists the stub's answers in order. richieste is the number of requests the stub
// received, so it shows whether and how often the client retried.
TEST_P(StatiRisposta, TestoETentativi) {
  const auto& c = GetParam();
  Scenario s(c.risposte);
  auto r = chiama(s);
  if (c.atteso.empty()) {
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, json::Valore({{"ok", 1}}));
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.atteso);
  }
  EXPECT_EQ(s.server.ricevute().size(), c.richieste);
}

const auto BUONA = prova::risposta_strumento("attrezzo", R"({"ok":1})");

// The given bytes are sent as the whole answer, so that malformed HTTP can be tested.
RispostaStub grezza(std::string byte) { return RispostaStub{{PassoStub{std::move(byte)}}}; }

// By these cases, 400, 404 and 499 are final, while 429, 503 and 599 are retried up to three
// attempts. The reason text is the standard phrase for the code, or Unknown Status Code, never the
// one received. A 302 is not followed. An empty 2xx body or a closed connection is retried, but a
// valid reply without the tool block is final.
INSTANTIATE_TEST_SUITE_P(
    ClienteClaude, StatiRisposta,
    ::testing::Values(
        CasoStato{"Stato400UnSoloTentativo",
                  {prova::risposta_http(400, "Bad Request", "campo errato")},
                  "HTTP 400 Bad Request: campo errato",
                  1},
        CasoStato{
            "Stato429TreVolte",
            {prova::risposta_http(429, "X", "primo"), prova::risposta_http(429, "X", "secondo"),
             prova::risposta_http(429, "X", "terzo")},
            "HTTP 429 Too Many Requests: terzo",
            3},
        CasoStato{"Stato503PoiBuona", {prova::risposta_http(503, "Pausa", "giù"), BUONA}, "", 2},
        CasoStato{"FraseStandardNonQuellaRicevuta",
                  {prova::risposta_http(404, "Sparito", "")},
                  "HTTP 404 Not Found: ",
                  1},
        CasoStato{"CodiceSenzaFraseNonRipetibile",
                  {prova::risposta_http(499, "Boh", "x")},
                  "HTTP 499 Unknown Status Code: x",
                  1},
        CasoStato{"CodiceSenzaFraseRipetibile",
                  {prova::risposta_http(599, "Boh", "y")},
                  "HTTP 599 Unknown Status Code: y",
                  3},
        CasoStato{"RedirezioneNonSeguita",
                  {prova::risposta_http(302, "Found", "via", {{"Location", "/altrove"}}), BUONA},
                  "HTTP 302 Found: via",
                  1},
        CasoStato{"CorpoNonUtf8",
                  {prova::risposta_http(400, "Bad Request",
                                        "a\xff"
                                        "b")},
                  "HTTP 400 Bad Request: a\xEF\xBF\xBD"
                  "b",
                  1},
        CasoStato{"Corpo2xxVuotoPoiBuona", {prova::risposta_json(""), BUONA}, "", 2},
        CasoStato{"RispostaSenzaBloccoNonRipete",
                  {prova::risposta_json(R"({"content":[]})"), BUONA},
                  "nessun blocco tool_use 'attrezzo' nella risposta",
                  1},
        CasoStato{"ChiusuraSenzaRispostaPoiBuona", {RispostaStub{}, BUONA}, "", 2}),
    [](const auto& info) { return info.param.nome; });

TEST(ClienteClaude, Corpo2xxVuotoOTroncatoENonJson) {
  // An empty body, text that is not JSON, and a body shorter than its Content-Length all count as
  // unreadable JSON. Each is retried and keeps a non-empty parser message after the prefix.
  const std::vector<RispostaStub> casi = {
      prova::risposta_json(""),
      prova::risposta_json("non json"),
      grezza("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"content\""),
  };
  for (const auto& caso : casi) {
    Scenario s({caso});
    auto r = chiama(s);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("JSON non valido: "));
    EXPECT_GT(r.error().size(), std::string("JSON non valido: ").size());
    EXPECT_EQ(s.server.ricevute().size(), 3u);
  }
}

// An answer far larger than any real one is not read past the limit: it counts as unreadable
// and is tried again like one, and each time the client hangs up while the stub still has most
// of it to send. (The memory this takes is measured by bench/claude_bench.)
TEST(ClienteClaude, CorpoOltreIlLimiteNonLettoOltre) {
  // Far more than the limit and every socket buffer between the two ends together.
  constexpr std::size_t MIB = 256;
  Scenario s({prova::risposta_enorme(MIB)});
  auto r = chiama(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "JSON non valido: response body too large: more than 32 MiB, not read further");
  // Waits until the stub has finished with every answer, so the interrupted flags and byte counts
  // are final.
  ASSERT_TRUE(s.server.attendi_risposte());
  const auto q = s.server.ricevute();
  ASSERT_EQ(q.size(), 3u);
  for (const auto& richiesta : q) {
    EXPECT_TRUE(richiesta.interrotta);
    // Before each hang-up the stub had sent more than CORPO_MASSIMO, yet less than the whole
    // answer.
    EXPECT_GT(richiesta.inviati, CORPO_MASSIMO);
    EXPECT_LT(richiesta.inviati, MIB << 20);
  }
}

TEST(ClienteClaude, PortaChiusaETreTentativi) {
  prova::VariabileAmbiente url("VELMASTA_API_URL",
                               "http://127.0.0.1:" + std::to_string(prova::porta_chiusa()) + "/");
  // The 100 ms step gives waits of 100 and 200 ms, hence the 300 ms lower bound below.
  auto cliente = crea_cliente_claude("tok", {{LARGO, LARGO}, 100ms});
  const auto schema = schema_prova();
  const auto inizio = std::chrono::steady_clock::now();
  auto r = chiama_strumento_testo(cliente, {"m", "s", "t", "d", schema, 1}, "x");
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), StartsWith("errore di rete: "));
  // Waits of 1 and 2 steps between the three attempts.
  EXPECT_GE(std::chrono::steady_clock::now() - inizio, 300ms);
}

TEST(ClienteClaude, IndirizziNonValidiSonoErroriDiRete) {
  // An empty value, free text, a URL without a scheme and a non-HTTP scheme all fail on the call
  // as network errors.
  for (const char* valore : {"", "non è un url", "api.velmasta.app/v1/messages", "ftp://x/y"}) {
    prova::VariabileAmbiente url("VELMASTA_API_URL", valore);
    auto cliente = crea_cliente_claude("tok", RAPIDI);
    const auto schema = schema_prova();
    auto r = chiama_strumento_testo(cliente, {"m", "s", "t", "d", schema, 1}, "x");
    ASSERT_FALSE(r) << valore;
    EXPECT_THAT(r.error(), StartsWith("errore di rete: ")) << valore;
  }
}

TEST(ClienteClaude, InChiaroSoloVersoQuestaMacchina) {
  // Clear text counts as local only for 127.x addresses, localhost in any case, and [::1]; https
  // is never flagged. The scheme is matched without regard to case, and hostnames that merely
  // start with 127 or localhost are flagged.
  const std::vector<std::pair<std::string, bool>> casi = {
      {"https://api.velmasta.app/v1/messages", false},
      {"https://10.0.0.1/v1/messages", false},
      {"http://127.0.0.1:8080/v1/messages", false},
      {"http://127.200.3.4/v1/messages", false},
      {"http://localhost:9/v1/messages", false},
      {"http://LocalHost/v1/messages", false},
      {"http://[::1]:9/v1/messages", false},
      {"http://api.velmasta.app/v1/messages", true},
      {"HTTP://api.velmasta.app/v1/messages", true},
      {"http://10.0.0.1/v1/messages", true},
      {"http://128.0.0.1/v1/messages", true},
      {"http://127.example.com/v1/messages", true},
      {"http://localhost.example.com/v1/messages", true},
      {"http://[::2]/v1/messages", true},
  };
  for (const auto& [url, in_chiaro] : casi)
    EXPECT_EQ(in_chiaro_fuori_da_qui(url), in_chiaro) << url;
}

// The credential never leaves in clear: the request is refused before any connection, once.
TEST(ClienteClaude, HttpVersoUnAltroHostRifiutatoPrimaDiInviare) {
  // A documentation address: nothing answers there, so an attempt would end as a network error.
  prova::VariabileAmbiente url("VELMASTA_API_URL", "http://192.0.2.1/v1/messages");
  // Long time-outs and a 10 s step mean that a refusal coming after a connection attempt or a
  // retry would take far longer, and would end as a network error rather than this text.
  auto cliente = crea_cliente_claude("tok", {{30'000ms, 30'000ms}, 10'000ms});
  const auto schema = schema_prova();
  auto r = chiama_strumento_testo(cliente, {"m", "s", "t", "d", schema, 1}, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "indirizzo del modello non sicuro: usa https");
}

TEST(ClienteClaude, EndpointDaAmbienteOPredefinito) {
  {
    // With the variable unset, the default endpoint is used.
    prova::VariabileAmbiente url("VELMASTA_API_URL", std::nullopt);
    EXPECT_EQ(indirizzo_endpoint(), "https://api.velmasta.app/v1/messages");
  }
  {
    // A value that is set is used verbatim, spaces included, and even when empty; only a value
    // that is not valid UTF-8 falls back to the default.
    prova::VariabileAmbiente url("VELMASTA_API_URL", " http://x/ ");
    EXPECT_EQ(indirizzo_endpoint(), " http://x/ ");
  }
  {
    prova::VariabileAmbiente url("VELMASTA_API_URL", "");
    EXPECT_EQ(indirizzo_endpoint(), "");
  }
  {
    prova::VariabileAmbiente url("VELMASTA_API_URL", "http://\xff/");
    EXPECT_EQ(indirizzo_endpoint(), "https://api.velmasta.app/v1/messages");
  }
}

TEST(ClienteClaude, CredenzialeConCaratteriDiControlloNonParte) {
  for (std::string token :
       {std::string("abc\r\nx-iniettata: 1"), std::string("a\0b", 3), std::string("a\x7f")}) {
    Scenario s({BUONA}, RAPIDI, token);
    auto r = chiama(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "errore di rete: invalid header value for x-velmasta-token");
    EXPECT_THAT(r.error(), Not(HasSubstr(token)));
    EXPECT_TRUE(s.server.ricevute().empty());
  }
  // A tab is allowed in a header value, so this token goes out unchanged.
  Scenario s({BUONA}, RAPIDI, "a\tb");
  ASSERT_TRUE(chiama(s));
  EXPECT_EQ(s.server.ricevute().at(0).intestazioni[2].second, "a\tb");
}

TEST(ClienteClaude, CredenzialeVuotaMandataComeValoreVuoto) {
  Scenario s({BUONA}, RAPIDI, "");
  ASSERT_TRUE(chiama(s));
  const auto h = s.server.ricevute().at(0).intestazioni;
  // An empty token still sends the header, with an empty value.
  EXPECT_EQ(h[2], (std::pair<std::string, std::string>{"x-velmasta-token", ""}));
}

// An answer that sends these bytes and then stalls, on every attempt, past the one limit that
// the case makes short; the other one a loaded machine never reaches.
struct CasoStallo {
  const char* nome;
  std::string byte;
  LimitiHttp limiti;
  std::string atteso;
};

void PrintTo(const CasoStallo& c, std::ostream* os) { *os << c.nome; }

class Stalli : public ::testing::TestWithParam<CasoStallo> {};

TEST_P(Stalli, ScadenzaETreTentativi) {
  const auto& c = GetParam();
  // Each attempt gets one step: the stub sends c.byte, then stays silent for LARGO, longer than
  // the case's short limit.
  Scenario s({RispostaStub{{PassoStub{c.byte, LARGO}}}}, {c.limiti, 5ms});
  auto r = chiama(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), c.atteso);
  EXPECT_EQ(s.server.ricevute().size(), 3u);
}

// The first limit covers the wait for the headers and the second the body. A stalled 2xx body
// becomes a JSON error carrying the time-out text, while a stalled error body is reported with an
// empty body text; all three cases are retried.
INSTANTIATE_TEST_SUITE_P(
    ClienteClaude, Stalli,
    ::testing::Values(
        CasoStallo{"TestaInRitardo",
                   "",
                   {200ms, LARGO},
                   "errore di rete: operation timed out after 200 ms waiting for the response "
                   "headers"},
        CasoStallo{"Corpo2xxFermo",
                   "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"con",
                   {LARGO, 200ms},
                   "JSON non valido: operation timed out after 200 ms reading the response body"},
        CasoStallo{"CorpoDiErroreFermoContaVuoto",
                   "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 40\r\n\r\nparziale",
                   {LARGO, 200ms},
                   "HTTP 500 Internal Server Error: "}),
    [](const auto& info) { return info.param.nome; });

TEST(ClienteClaude, IlLimiteDelCorpoRiparteDallaTesta) {
  // The head 1500 ms after the request, past the body's own limit of 1000 ms, then the first
  // byte of the body, then nothing. Counted from the start, the body's limit would end the
  // exchange as soon as the head came; counted from the head, it ends it 1000 ms later. Only
  // lower bounds: a loaded machine makes every step later, never earlier.
  const std::string testa = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n";
  prova::ServerStub server({RispostaStub{{PassoStub{"", 1500ms}, PassoStub{testa + "{", LARGO}}}});
  // Calls the HTTP layer directly. A body time-out comes back in errore_corpo, beside the status
  // and the bytes read so far, rather than as a failure.
  ClienteHttp http({LARGO, 1000ms});
  auto r = http.invia_post(server.url(), {}, "{}");
  const auto fine = std::chrono::steady_clock::now();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->stato, 200);
  EXPECT_EQ(r->corpo, "{");
  EXPECT_EQ(r->errore_corpo, "operation timed out after 1000 ms reading the response body");
  auto ricevute = server.ricevute();
  ASSERT_EQ(ricevute.size(), 1u);
  // The time is measured from when the stub saw the request: 1500 ms to the head, plus the full
  // 1000 ms body limit.
  EXPECT_GE(fine - ricevute[0].arrivo, 1500ms + 1000ms);
}

TEST(ClienteClaude, AttesaRealeTraITentativi) {
  // TempiCliente{} gives the default waits instead of the short RAPIDI ones.
  Scenario s({prova::risposta_http(429, "Too Many Requests", "piano")}, TempiCliente{});
  auto r = chiama(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 429 Too Many Requests: piano");
  auto q = s.server.ricevute();
  ASSERT_EQ(q.size(), 3u);
  // Waits of 1 and 2 steps of 500 ms; how close they come is measured by bench/claude_bench.
  EXPECT_GE(q[1].arrivo - q[0].arrivo, 500ms);
  EXPECT_GE(q[2].arrivo - q[1].arrivo, 1000ms);
}

struct CasoEstrazione {
  const char* nome;
  const char* risposta;
  std::string atteso;  // compact JSON of the input, or the error text
  bool riesce;
};

void PrintTo(const CasoEstrazione& c, std::ostream* os) { *os << c.nome; }

class Estrazione : public ::testing::TestWithParam<CasoEstrazione> {};

TEST_P(Estrazione, RegoleDelBloccoStrumento) {
  const auto& c = GetParam();
  auto risposta = json::analizza(c.risposta);
  ASSERT_TRUE(risposta);
  // Shown by the cases: a missing or non-list content gives one error. Blocks that are not
  // objects, whose type or name is not a string, or whose name differs are skipped, and names are
  // matched case-sensitively. The first matching block decides, even when it lacks input, and a
  // null input is returned as null.
  auto r = estrai_input_strumento(*risposta, "t");
  if (c.riesce) {
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(json::scrivi_compatto(*r), c.atteso);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.atteso);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ClienteClaude, Estrazione,
    ::testing::Values(
        CasoEstrazione{"NonOggetto", "[1]", "risposta senza content", false},
        CasoEstrazione{"SenzaContent", R"({"x":1})", "risposta senza content", false},
        CasoEstrazione{"ContentNonLista", R"({"content":{}})", "risposta senza content", false},
        CasoEstrazione{"ContentVuoto", R"({"content":[]})",
                       "nessun blocco tool_use 't' nella risposta", false},
        CasoEstrazione{"TerzoBloccoGiusto",
                       R"({"content":[{"type":"text","text":"x"},)"
                       R"({"type":"tool_use","name":"altro","input":1},)"
                       R"({"type":"tool_use","name":"t","input":{"a":2}}]})",
                       R"({"a":2})", true},
        CasoEstrazione{"PrimoSenzaInput",
                       R"({"content":[{"type":"tool_use","name":"t"},)"
                       R"({"type":"tool_use","name":"t","input":3}]})",
                       "tool_use senza input", false},
        CasoEstrazione{"InputNull", R"({"content":[{"type":"tool_use","name":"t","input":null}]})",
                       "null", true},
        CasoEstrazione{"NomeMaiuscoloEScarti",
                       R"({"content":[5,{"type":"tool_use","name":"T","input":1},)"
                       R"({"type":["tool_use"],"name":"t","input":2},)"
                       R"({"type":"tool_use","name":["t"],"input":3}]})",
                       "nessun blocco tool_use 't' nella risposta", false}),
    [](const auto& info) { return info.param.nome; });

}  // namespace
}  // namespace velmasta::claude
