/*
 * Reads and writes the unknown-extension memory as a JSON object of two string lists.
 * `aggiorna_ricordo_estensioni` loads it through `carica_ricordo`, finds the extensions of the
 * pass never announced, keeps the union as `gia_dette` and the pass's own set as `ultime_viste`,
 * saves, then builds the notice from the new ones alone.
 */
#include "records/ricordo.hpp"

#include <iostream>
#include <set>

#include "platform/file.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

json::Valore ricordo_in_json(const Ricordo& r) {
  json::Valore v = json::Valore::object();
  v["gia_dette"] = r.gia_dette;
  v["ultime_viste"] = r.ultime_viste;
  return v;
}

Esito<Ricordo> ricordo_da_json(const json::Valore& v) {
  Ricordo r;
  auto letto = json::leggi_oggetto(v, "struct Ricordo",
                                   {{"gia_dette", json::in(r.gia_dette), false},
                                    {"ultime_viste", json::in(r.ultime_viste), false}});
  if (!letto) return errore(letto.error());
  return r;
}

Ricordo carica_ricordo(const stdfs::path& cartella) {
  auto testo = fs::leggi_testo_se_presente(cartella / FILE_RICORDO);
  // A failed read and a missing file both give the empty memory; text that does not parse does
  // too.
  if (!testo || !*testo) return {};
  auto r = json::leggi_testo<Ricordo>(**testo, ricordo_da_json);
  return r ? std::move(*r) : Ricordo{};
}

namespace {

// "Ho trovato dei file .dwg, .psd e .xyz: non li so ancora sistemare."
std::optional<std::string> avviso(const std::vector<std::string>& nuove) {
  // With two names there is no comma: {"a","b"} gives ".a e .b".
  if (nuove.empty()) return std::nullopt;
  if (nuove.size() == 1)
    return "Ho trovato dei file ." + nuove[0] + ": non li so ancora sistemare.";
  std::string prime;
  for (std::size_t i = 0; i + 1 < nuove.size(); ++i) {
    if (i > 0) prime += ", ";
    prime += "." + nuove[i];
  }
  return "Ho trovato dei file " + prime + " e ." + nuove.back() + ": non li so ancora sistemare.";
}

}  // namespace

std::optional<std::string> aggiorna_ricordo_estensioni(const stdfs::path& cartella,
                                                       const std::vector<std::string>& estensioni) {
  Ricordo ricordo = carica_ricordo(cartella);
  // std::set<std::string> orders by bytes, which is the order of every list here.
  const std::set<std::string> viste(estensioni.begin(), estensioni.end());
  std::set<std::string> dette(ricordo.gia_dette.begin(), ricordo.gia_dette.end());
  std::vector<std::string> nuove;
  // `viste` is sorted and without duplicates, so `nuove` is too, and the notice lists the
  // extensions in byte order.
  for (const auto& e : viste) {
    if (!dette.contains(e)) nuove.push_back(e);
  }
  dette.insert(nuove.begin(), nuove.end());
  // With `gia_dette` {psd} and a pass meeting {dwg, psd}: `nuove` is {dwg}, `gia_dette` becomes
  // {dwg, psd} and `ultime_viste` {dwg, psd}.
  ricordo.gia_dette.assign(dette.begin(), dette.end());
  ricordo.ultime_viste.assign(viste.begin(), viste.end());
  if (auto r =
          fs::scrivi_store(cartella / FILE_RICORDO, json::scrivi_bello(ricordo_in_json(ricordo)));
      !r) {
    std::cerr << "[velmasta] non riesco a ricordare le estensioni sconosciute: " << r.error()
              << "\n";
  }
  // The notice is returned even after a failed save, so the same extensions will be announced
  // again at the next pass.
  return avviso(nuove);
}

}  // namespace velmasta::records
