#pragma once

// The permission table of the window and the test that every call from a page passes.
// Constant data: built once, read-only afterwards.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace velmasta::lib {

// Where the calling page comes from: a page the shell serves itself, or any other address.
struct OrigineLocale {};
struct OrigineRemota {
  std::string indirizzo_modello;  // in a grant: a pattern; for a page: its address
};
using CallerOrigin = std::variant<OrigineLocale, OrigineRemota>;

struct CommandGrant {
  std::vector<std::string> window_labels;
  std::vector<std::string> webview_labels;
  CallerOrigin caller_origin;
  std::optional<std::uint64_t> scope_number;
};

struct ScopeLists {
  std::vector<json::Valore> allowed_values;
  std::vector<json::Valore> denied_values;
};

struct PermissionTable {
  std::map<std::string, std::vector<CommandGrant>> granted_commands;
  std::map<std::string, std::vector<CommandGrant>> refused_commands;
  std::map<std::uint64_t, ScopeLists> scopes_by_number;
  std::map<std::string, ScopeLists> scopes_by_facility;
  bool own_commands_listed = false;
};

// The table of the window "main": 121 shell commands, no refusals, the opener's URL scope.
const PermissionTable& tabella_permessi();

// The page's address decides its origin: local only for the program's page of this build
// (`pagina`: the embedded page, which the shell serves only on velmasta://localhost/, or the
// development page), remote for any other address.
inline constexpr std::string_view INDIRIZZO_LOCALE = "velmasta://localhost/";
CallerOrigin origine_della_pagina(std::string_view indirizzo,
                                  std::string_view pagina = INDIRIZZO_LOCALE);

// A wildcard pattern matched against a whole text, "*" standing for any run of characters.
bool corrisponde_modello(std::string_view modello, std::string_view testo);

// What the shell does with one call.
struct AlComandoProprio {};  // one of the program's own commands: to the command handler
struct AllaFacolta {         // an allowed shell command, with the grants that allowed it
  std::string facolta;
  std::string comando;
  std::vector<CommandGrant> concessioni;
};
struct Rifiutata {
  std::string testo;
};
using Decisione = std::variant<AlComandoProprio, AllaFacolta, Rifiutata>;

Decisione decidi_chiamata(const PermissionTable& tabella, std::string_view nome,
                          std::string_view etichetta_finestra, std::string_view etichetta_webview,
                          const CallerOrigin& origine);

// "Command {} not found" for a granted shell command that no facility answers: the command part.
std::string testo_non_trovato(std::string_view nome_comando);

// The scope of a facility lets `valore` through: it matches an allowed entry and no denied one.
// Entries are maps {"url": pattern}; `chiave` names the member compared ("url").
bool ammesso_dal_campo(const PermissionTable& tabella, std::string_view facolta,
                       std::string_view chiave, std::string_view valore);

}  // namespace velmasta::lib
