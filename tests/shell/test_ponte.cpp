#include <gtest/gtest.h>

#include <string>
#include <thread>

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
VELMASTA_FACOLTA("plugin:event|emit", eco);
VELMASTA_FACOLTA("plugin:event|listen", grande);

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
    auto r = finestra.esegui("return await window.webkit.messageHandlers.velmasta.postMessage(" +
                             json::scrivi_compatto(json::Valore(c.messaggio)) + ")");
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
    auto r = finestra.esegui(
        std::string("const t = await window.webkit.messageHandlers.velmasta.postMessage(") + m +
        "); return JSON.parse(t).err.startsWith('invalid message')");
    EXPECT_EQ(r, "true") << m;
  }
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

}  // namespace
}  // namespace velmasta::shell
