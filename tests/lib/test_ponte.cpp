/*
 * Checks the bridge between the page and the program: the reply envelopes busta_risposta builds,
 * whom decidi_chiamata serves according to the channel a message came on, and the two readers of a
 * page message. scandisci_messaggio and leggi_messaggio are held case by case to a reference built
 * on json::analizza, so all three must agree on what is accepted, on the command and on the
 * arguments. The last test covers the embedded resource table: lookup by exact path and media type
 * by extension.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/ponte.hpp"
#include "lib/risorse.hpp"

namespace velmasta::lib {
namespace {

// Success text is placed under "ok" as given; error text becomes a JSON string under "err", with
// quote and backslash escaped and U+2028 and non-ASCII characters left as they are.
TEST(Ponte, BusteDiRisposta) {
  EXPECT_EQ(busta_risposta(Risposta(std::string("null"))), R"({"ok":null})");
  EXPECT_EQ(busta_risposta(Risposta(std::string(R"({"a":[1,"è"]})"))), R"({"ok":{"a":[1,"è"]}})");
  EXPECT_EQ(busta_risposta(errore("Command x not found")), R"({"err":"Command x not found"})");
  EXPECT_EQ(busta_risposta(errore("a \"b\" \\ \u2028 «c»")),
            "{\"err\":\"a \\\"b\\\" \\\\ \u2028 «c»\"}");
  // A reply's text goes back through the reader unchanged.
  auto letto = json::analizza(busta_risposta(errore("non \xff utf8")));
  ASSERT_TRUE(letto);
  EXPECT_EQ((*letto)["err"], "non \uFFFD utf8");
}

TEST(Ponte, SoloLaStaffettaParlaPerLaPagina) {
  const auto& t = tabella_permessi();
  // Each call comes from window "main" with "main" as the fourth argument; only the origin
  // changes, derived by origine_del_messaggio from the channel and the top frame's address.
  auto esito = [&](Canale canale, std::string_view cima, std::string_view nome) {
    auto d = decidi_chiamata(t, nome, "main", "main",
                             origine_del_messaggio(canale, cima, INDIRIZZO_LOCALE));
    if (const auto* r = std::get_if<Rifiutata>(&d)) return r->testo;
    return std::string("servita");
  };
  const std::string PAGINA = "velmasta://localhost/index.html";
  // On the staffetta channel the program's page is served both its own commands and facility
  // commands, while a foreign top frame is refused.
  EXPECT_EQ(esito(Canale::staffetta, PAGINA, "carica_impostazioni"), "servita");
  EXPECT_EQ(esito(Canale::staffetta, PAGINA, "plugin:app|version"), "servita");
  EXPECT_EQ(esito(Canale::staffetta, "https://example.test/", "carica_impostazioni"),
            "Command carica_impostazioni not allowed by ACL");
  // The shared handler is refused everything, whatever the top frame shows.
  EXPECT_EQ(esito(Canale::comune, PAGINA, "carica_impostazioni"),
            "Command carica_impostazioni not allowed by ACL");
  EXPECT_EQ(esito(Canale::comune, PAGINA, "plugin:app|version"),
            "Command plugin:app|version not allowed by ACL");
}

// A message without args gets an empty object; every bad text gets an error beginning "invalid
// message: ", covering empty text, a non-object, a missing or non-string cmd, array args, a
// repeated cmd and trailing text.
TEST(Ponte, MessaggiDellaPagina) {
  auto m = leggi_messaggio(R"({"cmd":"cerca_file","args":{"query":"è"}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->cmd, "cerca_file");
  EXPECT_EQ(m->args.valore().value()["query"], "è");
  auto senza = leggi_messaggio(R"({"cmd":"plugin:app|version"})");
  ASSERT_TRUE(senza);
  EXPECT_TRUE(senza->args.valore().value().is_object());
  EXPECT_TRUE(senza->args.valore().value().empty());
  for (const char* cattivo : {"", "[]", R"({"args":{}})", R"({"cmd":1,"args":{}})",
                              R"({"cmd":"x","args":[]})", R"({"cmd":"x","cmd":"y"})", "{} x"}) {
    auto r = leggi_messaggio(cattivo);
    ASSERT_FALSE(r) << cattivo;
    EXPECT_TRUE(r.error().starts_with("invalid message: ")) << r.error();
  }
}

// What the program's JSON reader makes of a message: its command and argument object, or
// nothing when it refuses it or it is not of the message's shape.
struct LettoDalValore {
  std::string cmd;
  json::Valore args;
};
// Reference reading: anything json::analizza refuses, a non-object, a missing or non-string cmd,
// or non-object args yields nothing; absent args default to an empty object through value().
std::optional<LettoDalValore> dal_lettore_json(std::string_view testo) {
  auto v = json::analizza(testo);
  if (!v || !v->is_object() || !v->contains("cmd") || !(*v)["cmd"].is_string()) return {};
  json::Valore args = v->value("args", json::Valore::object());
  if (!args.is_object()) return {};
  return LettoDalValore{(*v)["cmd"], std::move(args)};
}

struct CasoMessaggio {
  std::string testo;
  bool accettato;
  std::string errore = "";  // the refusal's exact text, where the case checks it
};

// The arrays add to the root and args levels: n brackets give n + 2 levels, so 510 reaches 512 and
// passes while 511 reaches 513 and is refused.
std::string annidato(int livelli) {
  return R"({"cmd":"x","args":{"a":)" + std::string(livelli, '[') + std::string(livelli, ']') +
         "}}";
}

// Builds an object "o" with keys k0 to k(n-1) followed by ultima; with n = 40, "k50" is new while
// "k33" repeats an earlier key, also when written with escapes.
std::string molte_chiavi(int n, const std::string& ultima) {
  std::string t = R"({"cmd":"x","args":{"o":{)";
  for (int i = 0; i < n; ++i) t += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return t + "\"" + ultima + "\":true}}}";
}

// The scan over the text holds to the JSON reader's verdict on every message, gives the same
// command and members, and a refused message gets the JSON reader's text.
TEST(Ponte, LaScansioneComeIlLettoreJson) {
  using namespace std::string_literals;
  const std::vector<CasoMessaggio> casi = {
      {R"({"cmd":"x","args":{"a":1,"b":[true,null,{"c":"è"}]}})", true},
      {R"({"cmd":"x"})", true},
      {" \n{ \"args\" : { } ,\t\"cmd\" : \"x\" } \r\n", true},
      {R"({"cmd":"x","altro":[1,{"a":null}],"args":{"k":-0}})", true},
      {R"({"c\u006dd":"x\ud83d\ude00\n","args":{"\u00e8":"\u0000"}})", true},
      {R"({"cmd":"x","args":{"n":[1.5e3,-9223372036854775809,18446744073709551616]}})", true},
      // Keys given twice: in the envelope, in the arguments, deeper, written otherwise.
      {R"({"cmd":"x","cmd":"y"})", false, "invalid message: duplicate field `cmd`"},
      {R"({"cmd":"x","args":{},"args":{}})", false, "invalid message: duplicate field `args`"},
      {R"({"cmd":"x","args":{"a":1,"a":2}})", false, "invalid message: duplicate field `a`"},
      {R"({"cmd":"x","args":{"a":1,"\u0061":2}})", false},
      {R"({"cmd":"x","args":{"files":[{"path":"p","path":"q"}]}})", false,
       "invalid message: duplicate field `path`"},
      {R"({"cmd":"x","args":{"a":[{"b":{"c":1,"c":2}}]}})", false},
      {molte_chiavi(40, "k50"), true},
      {molte_chiavi(40, "k33"), false},
      {molte_chiavi(40, "k\\u0033\\u0033"), false},
      // Text that is not UTF-8, or not well-formed.
      {"{\"cmd\":\"x\xff\"}", false},
      {"{\"cmd\":\"x\",\"args\":{\"a\":\"\xc0\x80\"}}", false},
      {"{\"cmd\":\"x\",\"args\":{\"a\":\"\xed\xa0\x80\"}}", false},
      {"{\"cmd\":\"\xe2\x80\xa8 \xf0\x9f\x98\x80\"}", true},
      {R"({"cmd":"x","args":{"a":"\ud800"}})", false},
      {"\xEF\xBB\xBF{\"cmd\":\"x\"}", false},
      {"{\"cmd\":\"a\tb\"}", false},
      // Trailing text.
      {R"({"cmd":"x"} x)", false},
      {R"({"cmd":"x"}{})", false},
      {R"({"cmd":"x"},)", false},
      // Nesting: the root and the arguments are two of the levels allowed.
      {annidato(510), true},
      {annidato(511), false, "invalid message: parse error: nesting deeper than 512 levels"},
      // A NUL byte, which only an escape may stand for.
      {"{\"cmd\":\"x\0\"}"s, false,
       "invalid message: parse error at byte 10: NUL byte in the text"},
      {"{\"cmd\":\"x\"}\0"s, false},
      // Arguments that are not an object; no command.
      {R"({"cmd":"x","args":[]})", false,
       "invalid message: invalid type: sequence, expected an object"},
      {R"({"cmd":"x","args":null})", false},
      {R"({"cmd":"x","args":"{}"})", false},
      {R"({"args":{}})", false, "invalid message: missing key cmd"},
      {R"({"cmd":1,"args":{}})", false, "invalid message: missing key cmd"},
      {"[]", false, "invalid message: invalid type: sequence, expected an object"},
      {"", false},
      {"\"x\"", false},
      // Numbers and literals.
      {R"({"cmd":"x","args":{"n":1e999}})", false},
      {R"({"cmd":"x","args":{"n":01}})", false},
      {R"({"cmd":"x","args":{"n":1.}})", false},
      {R"({"cmd":"x","args":{"n":-}})", false},
      {R"({"cmd":"x","args":{"n":tru}})", false},
  };
  // Each case runs the reference and both readers and requires them to accept or refuse together;
  // a refusal must start with "invalid message: " and, where errore is set, match it exactly.
  for (const auto& c : casi) {
    SCOPED_TRACE(c.testo);
    auto riferimento = dal_lettore_json(c.testo);
    EXPECT_EQ(riferimento.has_value(), c.accettato);
    auto scandito = scandisci_messaggio(std::make_shared<const std::string>(c.testo));
    ASSERT_EQ(scandito.has_value(), riferimento.has_value());
    auto letto = leggi_messaggio(c.testo);
    ASSERT_EQ(letto.has_value(), riferimento.has_value());
    if (!riferimento) {
      EXPECT_TRUE(letto.error().starts_with("invalid message: ")) << letto.error();
      if (!c.errore.empty()) {
        EXPECT_EQ(letto.error(), c.errore);
      }
      continue;
    }
    // For an accepted message the scan must give the same command and argument object as the
    // reference.
    EXPECT_EQ(scandito->cmd, riferimento->cmd);
    EXPECT_EQ(scandito->args.valore(), riferimento->args);
    for (const auto& [chiave, valore] : riferimento->args.items()) {
      // membro gives a member's JSON text, which once parsed must equal the reference's value for
      // that key.
      auto membro = scandito->args.membro(chiave);
      ASSERT_TRUE(membro) << chiave;
      EXPECT_EQ(json::analizza(*membro), valore) << chiave;
    }
  }
}

}  // namespace
}  // namespace velmasta::lib

namespace velmasta::lib {
namespace {

// Query and fragment are dropped before the lookup ("?v=1#a"), but otherwise the key must match
// exactly: no index page for "/", no relative path, no case folding, no shorter extension. Types
// come from the extension, with application/octet-stream for a path that has none.
TEST(Risorse, ChiaveEsattaSenzaQueryETipoPerEstensione) {
  const Risorsa tabella[] = {{"/index.html", "<html>"}, {"/assets/index-ab12cd34.js", "x()"}};
  EXPECT_EQ(cerca_risorsa(tabella, "/index.html"), "<html>");
  EXPECT_EQ(cerca_risorsa(tabella, "/index.html?v=1#a"), "<html>");
  EXPECT_EQ(cerca_risorsa(tabella, "/assets/index-ab12cd34.js"), "x()");
  for (const char* assente : {"/", "", "index.html", "/INDEX.html", "/index.htm", "/assets/"}) {
    EXPECT_FALSE(cerca_risorsa(tabella, assente)) << assente;
  }
  EXPECT_EQ(tipo_media("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(tipo_media("/assets/index-ab12cd34.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(tipo_media("/assets/index-ab12cd34.css"), "text/css; charset=utf-8");
  EXPECT_EQ(tipo_media("/favicon.svg"), "image/svg+xml");
  EXPECT_EQ(tipo_media("/senza"), "application/octet-stream");
}

}  // namespace
}  // namespace velmasta::lib
