#include "lib/comandi_diario.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "lib/risposte.hpp"
#include "records/diario.hpp"
#include "records/ricordo.hpp"

namespace velmasta::lib {

namespace {

constexpr const char* FILE_ASSENTE =
    "File non più presente in questa posizione (indice datato — prova ad Aggiornare).";

// A path that the facilities may be given: absolute, with no NUL that would cut it short at
// the system call, and present (links followed).
bool presente(const std::string& path) {
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Risposta verso_facolta(const std::function<Esito<void>(const std::filesystem::path&)>& facolta,
                       const std::string& path) {
  if (!presente(path)) return errore(FILE_ASSENTE);
  if (!facolta) return errore("apertura non disponibile");
  return nulla(facolta(std::filesystem::path(path)));
}

}  // namespace

Risposta stato_diario(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return compatta(records::stato_diario_in_json(records::riassumi_diario(*dati)));
}

Risposta storico_movimenti(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return compatta(records::voci_in_json(records::leggi_storico(*dati)));
}

Risposta estensioni_non_sistemate(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return compatta(records::carica_ricordo(*dati).ultime_viste);
}

Risposta apri_file(const Applicazione& app, const std::string& path) {
  return verso_facolta(app.apri_percorso, path);
}

Risposta rivela_in_cartella(const Applicazione& app, const std::string& path) {
  return verso_facolta(app.rivela_percorso, path);
}

Risposta apri_sito_quorlex(const Applicazione& app) {
  if (!app.apri_indirizzo) return errore("apertura non disponibile");
  return nulla(app.apri_indirizzo(SITO_PRODUTTORE));
}

}  // namespace velmasta::lib
