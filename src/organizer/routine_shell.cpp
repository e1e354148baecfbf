/*
 * Pure helpers for the shell's folder watch. Each one converts or prunes its input in a single
 * pass and keeps the input's order. They share no state and need no order of calls. The two
 * pruning routines edit the watcher's tables in place with std::erase_if. The watch-state reply is
 * compact JSON built with the project's json helpers.
 */
#include "organizer/routine_shell.hpp"

#include "base/json.hpp"
#include "base/unicode.hpp"
#include "platform/file.hpp"

namespace velmasta::organizer {

std::vector<std::string> raccogli_cartelle_valide(const std::vector<std::string>& cartelle) {
  std::vector<std::string> out;
  for (const auto& c : cartelle) {
    auto t = unicode::rifila(c);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

std::vector<std::filesystem::path> percorsi_in_testo(
    const std::vector<records::MovimentoDiario>& movimenti) {
  std::vector<std::filesystem::path> out;
  out.reserve(movimenti.size());
  for (const auto& m : movimenti) out.emplace_back(m.da);
  return out;
}

std::vector<std::filesystem::path> percorsi_in_testo_2(const std::vector<std::string>& cartelle) {
  return {cartelle.begin(), cartelle.end()};
}

std::vector<std::string> cartelle_non_raggiungibili(const std::vector<std::filesystem::path>& p) {
  std::vector<std::string> out;
  out.reserve(p.size());
  for (const auto& x : p) out.push_back(fs::testo_percorso(x));
  return out;
}

std::vector<std::string> formatta_elenco(const std::vector<std::filesystem::path>& percorsi) {
  std::vector<std::string> out;
  out.reserve(percorsi.size());
  for (const auto& x : percorsi) out.push_back("«" + fs::testo_percorso(x) + "»");
  return out;
}

void scarta_eventi_vecchi(TabellaIgnorati& ignorati, Istante adesso) {
  // The test is <=, so an entry whose deadline equals adesso is already dropped and that path is
  // watched again from now on.
  std::erase_if(ignorati, [adesso](const auto& voce) { return voce.second <= adesso; });
}

void scarta_voci_scadute(TabellaInSospeso& in_sospeso, Istante adesso,
                         std::chrono::steady_clock::duration attesa) {
  std::erase_if(in_sospeso, [&](const auto& voce) {
    const VoceInSospeso& v = voce.second;
    // When adesso is not later than stabile_da, the elapsed time is taken as zero rather than
    // negative, so such an entry stays only if it is marked changed.
    auto trascorso =
        adesso > v.stabile_da ? adesso - v.stabile_da : std::chrono::steady_clock::duration::zero();
    // Entries never marked changed go at once. A changed one goes once its quiet time reaches
    // attesa: with attesa 2 s and stabile_da 2 s ago, 2 >= 2, so it is removed.
    return !v.cambiato || trascorso >= attesa;
  });
}

std::string serializza_stato_sorveglianza_reale(const StatoSorveglianzaReale& stato) {
  json::Valore v = json::Valore::object();
  v["attiva"] = stato.attiva;
  // An absent motivo is written as JSON null, so the key is always present in the reply.
  v["motivo"] = stato.motivo ? json::Valore(*stato.motivo) : json::Valore(nullptr);
  return json::scrivi_compatto(v);
}

}  // namespace velmasta::organizer
