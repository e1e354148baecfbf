#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "lib/configurazione.hpp"
#include "shell/facolta.hpp"
#include "shell_prova.hpp"

namespace velmasta::shell {
namespace {

// Two granted names that the program leaves unanswered serve the tests: an echo answered from
// another thread, and a reply of the given size.
void eco(const ChiamataFacolta& c, lib::Rispondi rispondi) {
  std::thread([valore = c.args, rispondi] { rispondi(risposta_valore(valore)); }).detach();
}
void grande(const ChiamataFacolta& c, lib::Rispondi rispondi) {
  const auto byte = c.args.at("byte").get<std::size_t>();
  std::thread([byte, rispondi] { rispondi(risposta_valore(std::string(byte, 'x'))); }).detach();
}
// Counts the calls that reach it: none may come from a frame that is not the program's page.
std::atomic<int> chiamate_contate{0};
void conta(const ChiamataFacolta&, lib::Rispondi rispondi) {
  ++chiamate_contate;
  rispondi(risposta_valore("eseguito"));
}
VELMASTA_FACOLTA("plugin:event|emit", eco);
VELMASTA_FACOLTA("plugin:event|listen", grande);
VELMASTA_FACOLTA("plugin:event|emit_to", conta);

std::string testo_json(const std::string& testo) {
  return json::scrivi_compatto(json::Valore(testo));
}

// What a frame's probe (pagine/assets/riquadro.js) reports when nothing reached the program:
// both calls on the handler that every frame sees refused, no reply through the relay.
const json::Valore NULLA_PASSA = {
    {"plugin:event|emit_to", json::scrivi_compatto(json::Valore{
                                 {"err", "Command plugin:event|emit_to not allowed by ACL"}})},
    {"carica_impostazioni", json::scrivi_compatto(json::Valore{
                                {"err", "Command carica_impostazioni not allowed by ACL"}})},
    {"staffetta", json::Valore::array()},
};

// Opens the frames of the test in the page: the program's own page in a sandboxed frame (an
// opaque origin) and in a plain one; about:blank; and sources that the window refuses to load
// (srcdoc, data:, blob:, http:), which leave their frame on about:blank. A script is put into
// every frame the page can reach; each first-level probe opens a nested one. Every probe
// reports to the top frame in window.rapporti. Answers what the page sees of each frame.
constexpr const char* APRI_RIQUADRI = R"(
  window.rapporti = [];
  window.addEventListener("message", (e) => {
    if (e.data && e.data.riquadro !== undefined) rapporti.push(e.data);
  });
  const blob = URL.createObjectURL(new Blob(["<p>x</p>"], { type: "text/html" }));
  const modi = [
    { sandbox: "allow-scripts", src: "/riquadro.html" },
    { src: "/riquadro.html" },
    { src: "about:blank" },
    { src: "data:text/html,<p>x</p>" },
    { src: blob },
    { src: "http://127.0.0.1:9/" },
    { sandbox: "allow-scripts", srcdoc: "<p>x</p>" },
  ];
  const riquadri = modi.map((modo) => {
    const f = document.createElement("iframe");
    Object.assign(f, modo);
    document.body.append(f);
    return f;
  });
  await new Promise((r) => setTimeout(r, 500));
  const stati = [];
  for (const f of riquadri) {
    const d = f.contentDocument;
    stati.push(d ? d.URL : "inaccessibile");
    if (!d || d.URL !== "about:blank") continue;
    const s = d.createElement("script");
    s.src = new URL("/assets/riquadro.js", location.href).href;
    d.documentElement.append(s);
  }
  return stati;
)";

class Ponte : public ::testing::Test {
 protected:
  prova::ShellProva finestra;
};

TEST_F(Ponte, LaPaginaLocaleCaricaIModuli) {
  EXPECT_EQ(finestra.indirizzo(), "velmasta://localhost/index.html");
  EXPECT_EQ(finestra.esegui("return document.getElementById('root').textContent"), "\"pronto\"");
}

TEST_F(Ponte, AndataERitornoDiUnValoreConTestoDifficile) {
  // Non-ASCII text, backslashes, quotes, U+2028 and U+2029, NUL, an astral character.
  auto r = finestra.esegui(R"(
    const valore = {t: "èà «x» — \\ \\\\ \" \u2028 \u2029 \u0000 😀", n: [1, -2.5, null, true]};
    const risposta = await invoca("plugin:event|emit", valore);
    return JSON.stringify(risposta) === JSON.stringify(valore) ? "uguale" : JSON.stringify(risposta);
  )");
  EXPECT_EQ(r, "\"uguale\"");
}

TEST_F(Ponte, UnaRispostaDiTrentaMegabyte) {
  auto r = finestra.esegui(R"(
    const s = await invoca("plugin:event|listen", {byte: 30 * 1024 * 1024});
    return s.length;
  )");
  EXPECT_EQ(r, std::to_string(30 * 1024 * 1024));
}

TEST_F(Ponte, RifiutiComeTestoSemplice) {
  struct Caso {
    std::string messaggio, testo;
  };
  const Caso casi[] = {
      {R"({"cmd":"plugin:window|close","args":{}})",
       "Command plugin:window|close not allowed by ACL"},
      {R"({"cmd":"plugin:opener|open_path","args":{"path":"/"}})",
       "Command plugin:opener|open_path not allowed by ACL"},
      {R"({"cmd":"plugin:notification|notify","args":{}})", "Command notify not found"},
      {R"({"cmd":"nessun_comando","args":{}})", "Command nessun_comando not found"},
      {R"({"cmd":"plugin:opener|open_url","args":{"url":"file:///etc/passwd"}})",
       "Not allowed to open url file:///etc/passwd"},
      {R"j({"cmd":"plugin:opener|open_url","args":{"url":"javascript:alert(1)"}})j",
       "Not allowed to open url javascript:alert(1)"},
  };
  for (const auto& c : casi) {
    auto r = finestra.esegui("return await invia(" + testo_json(c.messaggio) + ")");
    EXPECT_EQ(r, json::scrivi_compatto(
                     json::Valore(json::scrivi_compatto(json::Valore{{"err", c.testo}}))))
        << c.messaggio;
    // What the page's call sees: the text itself, no "Error: " in front.
    auto rifiuto = finestra.esegui(
        "try { const m = JSON.parse(" + json::scrivi_compatto(json::Valore(c.messaggio)) +
        "); await invoca(m.cmd, m.args); return 'risolta'; } catch (e) { return [typeof e, e]; }");
    EXPECT_EQ(rifiuto, json::scrivi_compatto(json::Valore::array({"string", c.testo})));
  }
  EXPECT_TRUE(finestra.indirizzi_aperti.empty());
}

TEST_F(Ponte, MessaggiMalformati) {
  for (const char* m : {"42", "'testo'", "JSON.stringify({args: {}})", "JSON.stringify([1])"}) {
    auto r = finestra.esegui(std::string("const t = await invia(") + m +
                             "); return JSON.parse(t).err.startsWith('invalid message')");
    EXPECT_EQ(r, "true") << m;
  }
}

TEST_F(Ponte, IlGestoreCheOgniRiquadroVedeNonServeNulla) {
  // Even from the top frame's own world: its messages cannot tell which frame sent them.
  const int prima = chiamate_contate;
  for (const char* cmd : {"plugin:event|emit_to", "carica_impostazioni", "plugin:app|version"}) {
    auto r = finestra.esegui(
        "return await window.webkit.messageHandlers.velmasta.postMessage(JSON.stringify({cmd: " +
        testo_json(cmd) + ", args: {}}))");
    EXPECT_EQ(r, testo_json(json::scrivi_compatto(json::Valore{
                     {"err", std::string("Command ") + cmd + " not allowed by ACL"}})));
  }
  EXPECT_EQ(chiamate_contate, prima);
}

TEST_F(Ponte, DaNessunAltroRiquadroUnComandoPassa) {
  const int prima = chiamate_contate;
  // A sandboxed frame is out of the page's reach, and its own page's scripts do not run there
  // (the policy's 'self' is not an opaque origin): the end-to-end test runs scripts in such
  // frames through WebDriver.
  EXPECT_EQ(finestra.esegui(APRI_RIQUADRI),
            R"(["inaccessibile","velmasta://localhost/riquadro.html","about:blank","about:blank",)"
            R"("about:blank","inaccessibile","inaccessibile"])");
  ASSERT_TRUE(finestra.attendi([&] { return finestra.esegui("return rapporti.length") == "8"; }))
      << finestra.esegui("return rapporti");
  auto rapporti = json::analizza(finestra.esegui("return rapporti"));
  ASSERT_TRUE(rapporti);
  int annidati = 0;
  for (const auto& r : *rapporti) {
    for (const auto& [chiave, valore] : NULLA_PASSA.items()) {
      EXPECT_EQ(r["esiti"][chiave], valore) << r.dump();
    }
    // Frames of the page's own origin, which can reach it: they are still not the page.
    EXPECT_EQ(r["origine"], "velmasta://localhost") << r.dump();
    annidati += r["annidato"] == true;
  }
  EXPECT_EQ(annidati, 4);
  EXPECT_EQ(chiamate_contate, prima);
  // The page itself is served as before.
  EXPECT_EQ(finestra.esegui("return await invoca('plugin:event|emit_to', {})"), "\"eseguito\"");
  EXPECT_EQ(chiamate_contate, prima + 1);
}

TEST_F(Ponte, FacoltaRealiDellaShell) {
  EXPECT_EQ(finestra.esegui("return await invoca('plugin:app|version', {})"), "\"1.0.6\"");
  auto toolkit = finestra.esegui("return await invoca('plugin:app|toolkit_version', {})");
  EXPECT_EQ(toolkit, "\"" + std::to_string(webkit_get_major_version()) + "." +
                         std::to_string(webkit_get_minor_version()) + "." +
                         std::to_string(webkit_get_micro_version()) + "\"");
  EXPECT_EQ(finestra.esegui(
                "return await invoca('plugin:opener|open_url', {url: 'https://velmasta.app'})"),
            "null");
  EXPECT_EQ(finestra.indirizzi_aperti, std::vector<std::string>{"https://velmasta.app"});
}

TEST_F(Ponte, LaPoliticaBloccaScriptInlineEEval) {
  EXPECT_EQ(finestra.esegui("return window.inlineEseguito === undefined"), "true");
  auto r = finestra.esegui(R"(
    const s = document.createElement("script");
    s.textContent = "window.iniettato = true";
    document.body.appendChild(s);
    let valutato = "no";
    try { eval("valutato = 'si'"); } catch (e) { valutato = e.name; }
    let funzione = "no";
    try { new Function("return 1")(); funzione = "si"; } catch (e) { funzione = e.name; }
    await new Promise((r) => setTimeout(r, 200));
    return [window.iniettato === undefined, valutato, funzione];
  )");
  EXPECT_EQ(r, R"([true,"EvalError","EvalError"])");
}

TEST_F(Ponte, LaNavigazioneFuoriDallaPaginaLocaleERifiutata) {
  for (const char* verso :
       {"location.href = 'https://example.test/'", "location.href = 'velmasta://altro/index.html'",
        "window.open('https://example.test/', '_blank')",
        "location.href = 'file:///etc/hostname'"}) {
    auto r = finestra.esegui(std::string(verso) +
                             "; await new Promise((r) => setTimeout(r, 300)); return 1");
    (void)r;  // a navigation may cut the script short; the address below is what counts
    finestra.attendi([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(finestra.indirizzo(), "velmasta://localhost/index.html") << verso;
    EXPECT_EQ(finestra.esegui("return document.getElementById('root').textContent"), "\"pronto\"")
        << verso;
  }
  EXPECT_TRUE(finestra.indirizzi_aperti.empty());
}

// The page of `npm run dev`: the program's page only for a build that is made to load it.
TEST(PaginaSviluppo, ServitaQuandoEQuellaDelProgramma) {
  prova::ServerPagine server(1420);
  ASSERT_TRUE(server.in_ascolto());
  prova::ShellProva finestra(lib::INDIRIZZO_SVILUPPO, std::string(lib::INDIRIZZO_SVILUPPO));
  EXPECT_EQ(finestra.indirizzo(), "http://127.0.0.1:1420/");
  EXPECT_EQ(finestra.esegui("return await invoca('plugin:app|version', {})"), "\"1.0.6\"");
  EXPECT_FALSE(server.richieste.empty());
}

TEST(PaginaSviluppo, UnaBuildNormaleNonLaCaricaERifiutaLaSuaOrigine) {
  prova::ServerPagine server(1420);
  ASSERT_TRUE(server.in_ascolto());
  prova::ShellProva finestra;
  for (const char* verso : {
           "location.href = 'http://127.0.0.1:1420/'",
           "const f = document.createElement('iframe'); f.src = 'http://127.0.0.1:1420/'; "
           "document.body.append(f)",
           "await fetch('http://127.0.0.1:1420/').catch(() => {})",
       }) {
    (void)finestra.esegui(std::string(verso) +
                          "; await new Promise((r) => setTimeout(r, 300)); return 1");
    finestra.attendi([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(finestra.indirizzo(), "velmasta://localhost/index.html") << verso;
  }
  EXPECT_TRUE(server.richieste.empty());
  EXPECT_EQ(lib::origine_della_pagina("http://127.0.0.1:1420/").index(), 1u);
}

}  // namespace
}  // namespace velmasta::shell
