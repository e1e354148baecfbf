/*
 * Checks the permission table that tabella_permessi returns and the functions that read it.
 * decidi_chiamata yields one of three outcomes: the program's own command, a facility with its
 * command, or a refusal carrying the text sent back. origine_della_pagina classes an address as
 * local or remote against the program's page, ammesso_dal_campo checks a value against a
 * facility's field scope, and corrisponde_modello matches patterns containing '*'.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "lib/permessi.hpp"

namespace velmasta::lib {
namespace {

const CallerOrigin LOCALE = origine_della_pagina("velmasta://localhost/index.html");
const CallerOrigin REMOTA = origine_della_pagina("https://example.test/index.html");

// Flattens a decision into one string so cases compare with ==: "comando", "facolta <facility>
// <command>", or the refusal text; the fourth argument of decidi_chiamata is left empty here.
std::string esito(std::string_view nome, std::string_view finestra = "main",
                  const CallerOrigin& origine = LOCALE) {
  auto d = decidi_chiamata(tabella_permessi(), nome, finestra, "", origine);
  if (std::holds_alternative<AlComandoProprio>(d)) return "comando";
  if (const auto* f = std::get_if<AllaFacolta>(&d))
    return "facolta " + f->facolta + " " + f->comando;
  return std::get<Rifiutata>(d).testo;
}

// The per-facility counts in attese add up to 121, the table's size; every grant is for window
// main only, with no webview label, a local caller and no scope number.
TEST(TabellaPermessi, CentoventunoNomiInOrdineConUnaConcessioneLocaleDiMainCiascuno) {
  const auto& t = tabella_permessi();
  ASSERT_EQ(t.granted_commands.size(), 121u);
  std::map<std::string, int> per_facolta;
  for (const auto& [nome, concessioni] : t.granted_commands) {
    ASSERT_TRUE(nome.starts_with("plugin:")) << nome;
    // "plugin:" is 7 characters, so the facility runs from index 7 to the '|': in
    // "plugin:app|version" the '|' is at 10, giving "app", length 3.
    per_facolta[nome.substr(7, nome.find('|') - 7)]++;
    ASSERT_EQ(concessioni.size(), 1u) << nome;
    EXPECT_EQ(concessioni[0].window_labels, std::vector<std::string>{"main"});
    EXPECT_TRUE(concessioni[0].webview_labels.empty());
    EXPECT_TRUE(std::holds_alternative<OrigineLocale>(concessioni[0].caller_origin));
    EXPECT_FALSE(concessioni[0].scope_number.has_value());
  }
  const std::map<std::string, int> attese = {
      {"app", 8},       {"autostart", 3},     {"dialog", 3},  {"event", 4},   {"image", 5},
      {"menu", 22},     {"notification", 16}, {"opener", 2},  {"path", 8},    {"process", 1},
      {"resources", 1}, {"tray", 12},         {"updater", 4}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_facolta, attese);
  // The shell's own version command sorts between the last two app names.
  auto it = t.granted_commands.find("plugin:app|toolkit_version");
  ASSERT_NE(it, t.granted_commands.end());
  EXPECT_EQ(std::prev(it)->first, "plugin:app|supports_multiple_windows");
  EXPECT_EQ(std::next(it)->first, "plugin:app|version");
  EXPECT_EQ(t.granted_commands.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(t.granted_commands.rbegin()->first, "plugin:window|title");
  EXPECT_TRUE(t.refused_commands.empty());
  EXPECT_TRUE(t.scopes_by_number.empty());
  EXPECT_FALSE(t.own_commands_listed);
  // opener is the only facility with a field scope: four url patterns allowed, none denied.
  ASSERT_EQ(t.scopes_by_facility.size(), 1u);
  const auto& opener = t.scopes_by_facility.at("opener");
  EXPECT_EQ(json::scrivi_compatto(json::Valore(opener.allowed_values)),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  EXPECT_TRUE(opener.denied_values.empty());
}

// Matching is exact and case-sensitive: names absent from the table (window close, a misspelled
// facility, "Open") are refused, as are table names asked from a window other than main or from a
// remote origin. Names without the plugin prefix go to the program's own commands from any window,
// but are refused from a remote origin.
TEST(TabellaPermessi, DecisioneSecondoNomeFinestraEOrigine) {
  struct Caso {
    std::string nome, finestra;
    CallerOrigin origine;
    std::string atteso;
  };
  const Caso casi[] = {
      {"plugin:dialog|open", "main", LOCALE, "facolta dialog open"},
      {"plugin:app|version", "main", LOCALE, "facolta app version"},
      {"plugin:updater|check", "main", LOCALE, "facolta updater check"},
      {"plugin:updater|download_and_install", "main", LOCALE,
       "facolta updater download_and_install"},
      {"plugin:process|restart", "main", LOCALE, "facolta process restart"},
      {"plugin:app|toolkit_version", "main", LOCALE, "facolta app toolkit_version"},
      {"carica_impostazioni", "main", LOCALE, "comando"},
      {"qualunque_nome", "altra", LOCALE, "comando"},
      {"plugin:window|close", "main", LOCALE, "Command plugin:window|close not allowed by ACL"},
      {"plugin:process|exit", "main", LOCALE, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:opener|open_path", "main", LOCALE,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:app|app_hide", "main", LOCALE, "Command plugin:app|app_hide not allowed by ACL"},
      {"plugin:webview|print", "main", LOCALE, "Command plugin:webview|print not allowed by ACL"},
      {"plugin:dialgo|open", "main", LOCALE, "Command plugin:dialgo|open not allowed by ACL"},
      {"plugin:dialog|Open", "main", LOCALE, "Command plugin:dialog|Open not allowed by ACL"},
      {"plugin:dialog", "main", LOCALE, "Command plugin:dialog not allowed by ACL"},
      {"plugin:dialog|open", "mainx", LOCALE, "Command plugin:dialog|open not allowed by ACL"},
      {"plugin:dialog|open", "", LOCALE, "Command plugin:dialog|open not allowed by ACL"},
      {"plugin:dialog|open", "main", REMOTA, "Command plugin:dialog|open not allowed by ACL"},
      {"carica_impostazioni", "main", REMOTA, "Command carica_impostazioni not allowed by ACL"},
      // An address of the scheme on another host, or the host without its slash, is not ours.
      {"carica_impostazioni", "main", origine_della_pagina("velmasta://localhost.evil/"),
       "Command carica_impostazioni not allowed by ACL"},
      {"carica_impostazioni", "main", origine_della_pagina("velmasta://localhost"),
       "Command carica_impostazioni not allowed by ACL"},
      {"plugin:dialog|open|x", "main", LOCALE, "Command plugin:dialog|open|x not allowed by ACL"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(esito(c.nome, c.finestra, c.origine), c.atteso) << c.nome << " / " << c.finestra;
  }
}

TEST(TabellaPermessi, LaPaginaDelProgrammaEQuellaDellaBuild) {
  struct Caso {
    std::string_view indirizzo, pagina;
    bool locale;
  };
  const std::string_view SVILUPPO = "http://127.0.0.1:1420/";
  const Caso casi[] = {
      {"velmasta://localhost/index.html", INDIRIZZO_LOCALE, true},
      {"http://127.0.0.1:1420/", INDIRIZZO_LOCALE, false},
      {"http://127.0.0.1:1420/src/main.tsx", SVILUPPO, true},
      {"http://127.0.0.1:1420/", SVILUPPO, true},
      // In the development build the embedded page, another port, host or scheme are remote.
      {"velmasta://localhost/index.html", SVILUPPO, false},
      {"http://127.0.0.1:14200/", SVILUPPO, false},
      {"http://127.0.0.1:1420", SVILUPPO, false},
      {"http://localhost:1420/", SVILUPPO, false},
      {"https://127.0.0.1:1420/", SVILUPPO, false},
      {"http://127.0.0.1:1420.evil.test/", SVILUPPO, false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(std::holds_alternative<OrigineLocale>(origine_della_pagina(c.indirizzo, c.pagina)),
              c.locale)
        << c.indirizzo << " / " << c.pagina;
  }
}

// Works on a copy, so the shared table is left as it was. A grant added for a three-part name is
// served, and the command is cut at the second '|', giving "open"; testo_non_trovato builds its
// text from the name it is given.
TEST(TabellaPermessi, IlComandoSiFermaAlSecondoTrattino) {
  PermissionTable t = tabella_permessi();
  t.granted_commands["plugin:dialog|open|due"] = t.granted_commands.at("plugin:dialog|open");
  auto d = decidi_chiamata(t, "plugin:dialog|open|due", "main", "", LOCALE);
  ASSERT_TRUE(std::holds_alternative<AllaFacolta>(d));
  EXPECT_EQ(std::get<AllaFacolta>(d).comando, "open");
  EXPECT_EQ(testo_non_trovato("open"), "Command open not found");
}

TEST(TabellaPermessi, IlCampoDellOpenerAmmetteSoloQuattroSchemi) {
  struct Caso {
    std::string indirizzo;
    bool ammesso;
  };
  const Caso casi[] = {
      {"https://velmasta.app", true},
      {"http://127.0.0.1:8080/x?y=1", true},
      {"mailto:a@b.example", true},
      {"tel:+39000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://velmasta.app", false},
      {"velmasta://localhost/index.html", false},
      {"", false},
      {" https://velmasta.app", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(ammesso_dal_campo(tabella_permessi(), "opener", "url", c.indirizzo), c.ammesso)
        << c.indirizzo;
  }
  EXPECT_FALSE(ammesso_dal_campo(tabella_permessi(), "dialog", "url", "https://x"));
}

// '*' stands for any run of characters, empty included; without '*' the whole text must equal the
// pattern. "aXXbYYbc" fits a*b*c with the stars taking "XX" and "YYb"; "aXXbYYb" lacks the final
// c; "*" takes ""; the empty pattern does not take "x".
TEST(TabellaPermessi, ModelliConStella) {
  EXPECT_TRUE(corrisponde_modello("main", "main"));
  EXPECT_FALSE(corrisponde_modello("main", "main2"));
  EXPECT_TRUE(corrisponde_modello("a*b*c", "aXXbYYbc"));
  EXPECT_FALSE(corrisponde_modello("a*b*c", "aXXbYYb"));
  EXPECT_TRUE(corrisponde_modello("*", ""));
  EXPECT_FALSE(corrisponde_modello("", "x"));
}

}  // namespace
}  // namespace velmasta::lib
