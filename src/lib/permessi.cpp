/*
 * Builds the constant permission table of the window "main" and decides each call a page makes.
 * costruisci_tabella expands every prefix and command pair in CONCESSI into one key that holds a
 * single grant for "main" from the local origin, and it gives the opener facility its URL
 * patterns. decidi_chiamata splits a "plugin:facility|command" name, checks refusals, then
 * collects the grants whose origin and labels match. corrisponde_modello is the wildcard matcher
 * used for labels, remote origins and scope values.
 */
#include "lib/permessi.hpp"

#include <array>
#include <initializer_list>

namespace velmasta::lib {
namespace {

// The prefix is joined to each command to form the table key: "plugin:dialog|" and "open" give
// "plugin:dialog|open".
struct Facolta {
  std::string_view prefisso;
  std::initializer_list<std::string_view> comandi;
};

// The default permission sets of the window "main", with "restart" alone of the process
// facility. "toolkit_version" is the shell's own version command.
const std::array<Facolta, 15> CONCESSI = {{
    {"plugin:app|",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "toolkit_version", "version"}},
    {"plugin:autostart|", {"disable", "enable", "is_enabled"}},
    {"plugin:dialog|", {"message", "open", "save"}},
    {"plugin:event|", {"emit", "emit_to", "listen", "unlisten"}},
    {"plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"plugin:menu|",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"plugin:notification|",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"plugin:opener|", {"open_url", "reveal_item_in_dir"}},
    {"plugin:path|",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"plugin:process|", {"restart"}},
    {"plugin:resources|", {"close"}},
    {"plugin:tray|",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"plugin:updater|", {"check", "download", "download_and_install", "install"}},
    {"plugin:webview|",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"plugin:window|",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
}};

PermissionTable costruisci_tabella() {
  PermissionTable t;
  // One grant, copied into every entry: window pattern "main", no webview labels, local origin, no
  // scope number.
  const CommandGrant concessione{{"main"}, {}, OrigineLocale{}, std::nullopt};
  for (const auto& f : CONCESSI) {
    for (auto comando : f.comandi) {
      // emplace leaves a key that is already present unchanged; the prefixes here are all
      // distinct.
      t.granted_commands.emplace(std::string(f.prefisso) + std::string(comando),
                                 std::vector<CommandGrant>{concessione});
    }
  }
  ScopeLists opener;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    opener.allowed_values.push_back(json::Valore{{"url", url}});
  }
  t.scopes_by_facility.emplace("opener", std::move(opener));
  // With false, decidi_chiamata sends a local page's own commands to the handler without looking
  // them up.
  t.own_commands_listed = false;
  return t;
}

// For example "Command plugin:x|y not allowed by ACL".
std::string testo_non_ammesso(std::string_view nome) {
  return "Command " + std::string(nome) + " not allowed by ACL";
}

// A local page needs a local grant. A remote page needs a remote grant whose pattern matches its
// address, so a local grant never admits a remote page.
bool origine_concessa(const CallerOrigin& concessa, const CallerOrigin& pagina) {
  if (std::holds_alternative<OrigineLocale>(pagina)) {
    return std::holds_alternative<OrigineLocale>(concessa);
  }
  const auto* remota = std::get_if<OrigineRemota>(&concessa);
  return remota != nullptr &&
         corrisponde_modello(remota->indirizzo_modello,
                             std::get<OrigineRemota>(pagina).indirizzo_modello);
}

// True when any pattern matches; an empty list matches nothing.
bool uno_corrisponde(const std::vector<std::string>& modelli, std::string_view etichetta) {
  for (const auto& m : modelli) {
    if (corrisponde_modello(m, etichetta)) return true;
  }
  return false;
}

// Values that are not objects, and members that are missing or are not strings, are skipped; the
// member's string is used as the pattern.
bool valori_corrispondono(const std::vector<json::Valore>& valori, std::string_view chiave,
                          std::string_view valore) {
  for (const auto& v : valori) {
    if (!v.is_object()) continue;
    auto it = v.find(chiave);
    if (it != v.end() && it->is_string() &&
        corrisponde_modello(it->get_ref<const std::string&>(), valore)) {
      return true;
    }
  }
  return false;
}

}  // namespace

const PermissionTable& tabella_permessi() {
  // Built on the first call; the initialization of a function-local static is thread-safe in C++11
  // and later.
  static const PermissionTable tabella = costruisci_tabella();
  return tabella;
}

CallerOrigin origine_della_pagina(std::string_view indirizzo, std::string_view pagina) {
  if (indirizzo.starts_with(pagina)) return OrigineLocale{};
  return OrigineRemota{std::string(indirizzo)};
}

// Trace "a*c" on "abbc": 'a' matches, '*' records position 1, 'b' fails twice and each time
// resumes one character later, 'c' matches, so the result is true. An empty text matches only a
// pattern made of stars.
bool corrisponde_modello(std::string_view modello, std::string_view testo) {
  // Greedy match with backtracking to the last "*": linear enough for short patterns.
  std::size_t m = 0, t = 0, stella = std::string_view::npos, ripresa = 0;
  while (t < testo.size()) {
    if (m < modello.size() && modello[m] == '*') {
      stella = m++;
      ripresa = t;
    } else if (m < modello.size() && modello[m] == testo[t]) {
      ++m;
      ++t;
    } else if (stella != std::string_view::npos) {
      m = stella + 1;
      t = ++ripresa;
    } else {
      return false;
    }
  }
  while (m < modello.size() && modello[m] == '*') ++m;
  return m == modello.size();
}

Decisione decidi_chiamata(const PermissionTable& tabella, std::string_view nome,
                          std::string_view etichetta_finestra, std::string_view etichetta_webview,
                          const CallerOrigin& origine) {
  // "plugin:dialog|open|x" gives facility "dialog" and command "open"; without a '|' the command
  // stays empty.
  constexpr std::string_view PREFISSO = "plugin:";
  AllaFacolta facolta;
  if (nome.starts_with(PREFISSO)) {
    auto resto = nome.substr(PREFISSO.size());
    auto barra = resto.find('|');
    facolta.facolta = std::string(resto.substr(0, barra));
    if (barra != std::string_view::npos) {
      auto comando = resto.substr(barra + 1);
      facolta.comando = std::string(comando.substr(0, comando.find('|')));
    }
  } else if (!tabella.own_commands_listed && std::holds_alternative<OrigineLocale>(origine)) {
    return AlComandoProprio{};
  }
  const std::string chiave(nome);
  // Refusals are checked before grants, so a refusal always wins.
  if (tabella.refused_commands.contains(chiave)) return Rifiutata{testo_non_ammesso(nome)};
  auto it = tabella.granted_commands.find(chiave);
  if (it != tabella.granted_commands.end()) {
    for (const auto& c : it->second) {
      // A grant counts when its origin fits and either its webview or its window labels match;
      // here that means the window "main".
      if (origine_concessa(c.caller_origin, origine) &&
          (uno_corrisponde(c.webview_labels, etichetta_webview) ||
           uno_corrisponde(c.window_labels, etichetta_finestra))) {
        facolta.concessioni.push_back(c);
      }
    }
  }
  // No matching grant gives the same text as an explicit refusal.
  if (facolta.concessioni.empty()) return Rifiutata{testo_non_ammesso(nome)};
  // An own command that passed a listed grant still goes to the command handler.
  if (!nome.starts_with(PREFISSO)) return AlComandoProprio{};
  return facolta;
}

std::string testo_non_trovato(std::string_view nome_comando) {
  return "Command " + std::string(nome_comando) + " not found";
}

bool ammesso_dal_campo(const PermissionTable& tabella, std::string_view facolta,
                       std::string_view chiave, std::string_view valore) {
  auto it = tabella.scopes_by_facility.find(std::string(facolta));
  if (it == tabella.scopes_by_facility.end()) return false;
  return valori_corrispondono(it->second.allowed_values, chiave, valore) &&
         !valori_corrispondono(it->second.denied_values, chiave, valore);
}

}  // namespace velmasta::lib
