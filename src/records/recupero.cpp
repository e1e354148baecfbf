#include "records/recupero.hpp"

#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/unicode.hpp"
#include "platform/file.hpp"
#include "platform/file_bloccato.hpp"
#include "records/registro.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

namespace {

// Applies one good line to the entry under construction.
void applica(std::optional<VoceDiario>& voce, const RigaJsonl& riga) {
  if (auto* h = std::get_if<RigaJsonl::Header>(&riga.valore)) {
    voce = VoceDiario{h->id_run, h->creato, h->destinazione_root, {}, {}};
  } else if (!voce) {
    return;
  } else if (auto* c = std::get_if<RigaJsonl::Cartella>(&riga.valore)) {
    voce->cartelle_create.push_back(c->path);
  } else if (auto* m = std::get_if<RigaJsonl::Movimento>(&riga.valore)) {
    voce->spostamenti.push_back({m->da, m->a, m->rinominato});
  }
}

// The extension as the text after the last dot; a name whose only dot leads it has none.
std::string_view estensione(std::string_view nome) {
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return {};
  return nome.substr(punto + 1);
}

std::string senza_estensione(std::string_view nome) {
  return std::string(nome.substr(0, nome.rfind('.')));
}

// Removes what an interrupted verified copy left: the temporary file named in the ".copia"
// record, when it is a regular file, then the record itself. A record that cannot be read is
// kept for the next start.
void pulisci_copia(const stdfs::path& copia) {
  auto testo = fs::leggi_se_presente(copia);
  if (!testo || !*testo) return;
  const std::string& provvisorio = **testo;
  std::error_code ec;
  if (!provvisorio.empty() && provvisorio.find('\0') == std::string::npos &&
      stdfs::symlink_status(provvisorio, ec).type() == stdfs::file_type::regular) {
    stdfs::remove(provvisorio, ec);
  }
  stdfs::remove(copia, ec);
}

struct Recupero {
  stdfs::path cartella_dati;
  std::set<std::string> noti;
  std::uint32_t aggiunti = 0;

  void registro(const stdfs::path& file, std::string_view nome) {
    // A journal still locked belongs to a run of another process that is going on.
    auto aperto = fs::FileBloccato::apri(file, false);
    if (!aperto) return;
    auto byte = aperto->leggi_tutto();
    // Unreadable now does not mean empty: keep it for the next start.
    if (!byte) return;
    pulisci_copia(cartella_dati / (senza_estensione(nome) + "." + std::string(ESTENSIONE_COPIA)));
    auto voce = ricostruisci_voce(*byte);
    if (voce && !noti.contains(voce->id_run)) {
      if (!aggiungi_voce_diario(cartella_dati, *voce)) return;
      ++aggiunti;
    }
    elimina_registro(std::move(*aperto));
  }

  // A copy record whose run journal is gone has no run left that could finish the copy.
  void copia(const stdfs::path& file, std::string_view nome) {
    std::error_code ec;
    auto registro =
        cartella_dati / (senza_estensione(nome) + "." + std::string(ESTENSIONE_REGISTRO));
    if (stdfs::symlink_status(registro, ec).type() == stdfs::file_type::not_found) {
      pulisci_copia(file);
    }
  }
};

std::vector<std::string> nomi_in(const stdfs::path& cartella, std::error_code& ec) {
  std::vector<std::string> nomi;
  stdfs::directory_iterator it(cartella, ec);
  if (ec) return nomi;
  for (std::error_code passo; it != stdfs::directory_iterator(); it.increment(passo)) {
    if (passo) break;
    nomi.push_back(it->path().filename().native());
  }
  return nomi;
}

}  // namespace

std::optional<VoceDiario> ricostruisci_voce(std::string_view byte) {
  std::optional<VoceDiario> voce;
  while (!byte.empty()) {
    auto a_capo = byte.find('\n');
    std::string_view riga = byte.substr(0, a_capo);
    byte.remove_prefix(a_capo == std::string_view::npos ? byte.size() : a_capo + 1);
    if (a_capo != std::string_view::npos && riga.ends_with('\r')) riga.remove_suffix(1);
    // Judged line by line: a line cut inside a character spoils only itself.
    if (!unicode::utf8_valido(riga)) break;
    if (unicode::vuoto_o_bianco(riga)) continue;
    auto letta = deserializza_riga_jsonl(riga);
    if (!letta) break;
    applica(voce, *letta);
  }
  if (!voce || voce->spostamenti.empty()) return std::nullopt;
  return voce;
}

std::uint32_t recupera_registri_orfani(const stdfs::path& cartella_dati) {
  Recupero r{cartella_dati, {}, 0};
  if (auto voci = leggi_diario(cartella_dati)) {
    for (const auto& v : *voci) r.noti.insert(v.id_run);
  }
  std::error_code ec;
  // Names first: removing entries while a listing is open may skip others.
  for (const auto& nome : nomi_in(cartella_dati, ec)) {
    auto est = estensione(nome);
    if (est == ESTENSIONE_REGISTRO) r.registro(cartella_dati / nome, nome);
    if (est == ESTENSIONE_COPIA) r.copia(cartella_dati / nome, nome);
  }
  return r.aggiunti;
}

}  // namespace velmasta::records
