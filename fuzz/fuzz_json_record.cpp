// The strict JSON reader under every stored record: any text either reads or fails with a
// text, and a record that reads comes back unchanged from its own stored form.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.hpp"
#include "records/diario.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "records/ricordo.hpp"

using namespace velmasta;
using namespace velmasta::records;

namespace {

template <class T, class Scrivi, class Leggi>
void andata_e_ritorno(const Esito<T>& letto, Scrivi scrivi, Leggi leggi) {
  if (!letto) {
    if (letto.error().empty()) __builtin_trap();
    return;
  }
  auto riletto = json::leggi_testo<T>(json::scrivi_bello(scrivi(*letto)), leggi);
  if (!riletto || !(*riletto == *letto)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  std::string_view testo(reinterpret_cast<const char*>(dati), n);
  auto valore = json::analizza(testo);
  if (!valore) return 0;
  (void)json::scrivi_compatto(*valore);
  andata_e_ritorno(deserializza_profilo_valore(*valore), profilo_in_json,
                   deserializza_profilo_valore);
  andata_e_ritorno(impostazioni_da_json(*valore), impostazioni_in_json, impostazioni_da_json);
  andata_e_ritorno(ricordo_da_json(*valore), ricordo_in_json, ricordo_da_json);
  std::vector<VoceDiario> voci;
  auto lista = json::in_lista<VoceDiario>(voci, voce_da_json)(*valore);
  if (lista) {
    auto riletto = voci_da_testo(json::scrivi_bello(voci_in_json(voci)));
    if (!riletto || *riletto != voci) __builtin_trap();
  }
  return 0;
}
