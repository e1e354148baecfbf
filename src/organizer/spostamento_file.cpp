#include "organizer/spostamento_file.hpp"

#include <cerrno>

#include "platform/file.hpp"

namespace velmasta::organizer {

namespace {

// The folder that holds a place, for a look at its file system.
fs::Luogo cartella_del_luogo(int cartella, const std::filesystem::path& percorso) {
  return cartella == AT_FDCWD ? fs::Luogo(percorso.parent_path())
                              : fs::Luogo(cartella, std::filesystem::path());
}

}  // namespace

fs::Luogo Mossa::luogo_da() const {
  return cartella_da == AT_FDCWD ? fs::Luogo(da) : fs::Luogo(cartella_da, da.filename());
}

fs::Luogo Mossa::luogo_a() const {
  return cartella_a == AT_FDCWD ? fs::Luogo(a) : fs::Luogo(cartella_a, a.filename());
}

Esito<void> VoloInCorso::annota() {
  auto r = registro_.annota(corrente_);
  if (!r && !guasto_) guasto_ = r.error();
  return r;
}

Esito<void> VoloInCorso::parti(const Mossa& m, fs::OperazioniFile& ops) {
  provvisorio_ = m.a.parent_path() / fs::nome_provvisorio(id_run_);
  auto sistema_o = marchi_.di(ops, cartella_del_luogo(m.cartella_da, m.da), m.origine.volume);
  std::optional<fs::SistemaFile> sistema_a;
  if (m.volume_a) sistema_a = marchi_.di(ops, cartella_del_luogo(m.cartella_a, m.a), *m.volume_a);
  auto marchio = [](const std::optional<fs::SistemaFile>& s) -> std::optional<std::string> {
    if (!s || s->marchio.empty()) return std::nullopt;
    return s->marchio;
  };
  corrente_ = records::FileInVolo{verso_,
                                  m.da.native(),
                                  m.origine.dimensione,
                                  m.origine.modifica.tv_sec,
                                  m.origine.modifica.tv_nsec,
                                  records::identita_di(m.origine),
                                  m.a.native(),
                                  m.rinominato,
                                  provvisorio_.native(),
                                  std::nullopt,
                                  m.radice_da,
                                  m.radice_a,
                                  marchio(sistema_o),
                                  marchio(sistema_a),
                                  m.volume_a,
                                  sistema_o && sistema_o->inode_stabili,
                                  sistema_a && sistema_a->inode_stabili,
                                  std::nullopt};
  return annota();
}

Esito<void> VoloInCorso::altro_provvisorio(const std::filesystem::path& provvisorio) {
  provvisorio_ = provvisorio_.parent_path() / provvisorio.filename();
  corrente_.provvisorio = provvisorio_.native();
  return annota();
}

Esito<void> VoloInCorso::provvisorio_pronto(const fs::Metadati& copia) {
  corrente_.copia = records::identita_di(copia);
  // The version copied, which may be newer than the one read before the move: by it the next
  // start knows the copy at the target as the whole file.
  corrente_.dimensione = copia.dimensione;
  corrente_.modifica_s = copia.modifica.tv_sec;
  corrente_.modifica_ns = copia.modifica.tv_nsec;
  return annota();
}

void VoloInCorso::copia_rimasta(const std::string& testo) {
  registro_.conserva();
  if (!guasto_) guasto_ = testo;
}

Esito<fs::Posto> sposta_file(const Mossa& m, VoloInCorso& volo, fs::OperazioniFile& ops) {
  // A move the next start could not settle is not made.
  if (auto r = volo.parti(m, ops); !r) return errore(r.error());
  const fs::Luogo da = m.luogo_da();
  const fs::Luogo a = m.luogo_a();
  auto r = fs::rinomina_esclusiva(ops, da, a);
  if (r) return *r;
  // Only another volume calls for a copy; any other refusal is the file system's answer.
  if (r.error() != EXDEV) return errore(fs::errore_os(r.error()));
  // Across volumes the rename says nothing about the target: probe it before copying. A probe
  // that fails is no answer: the file stays.
  auto preso = fs::occupato(ops, a);
  if (!preso) return errore(fs::errore_os(preso.error()));
  if (*preso) return fs::Posto::Occupato;
  fs::Luogo provvisorio = a;
  provvisorio.nome = m.cartella_a == AT_FDCWD ? volo.provvisorio() : volo.provvisorio().filename();
  auto copia = fs::copia_verificata(ops, da, a, provvisorio, volo);
  // Another name would be another attempt, and the record would no longer name what stayed.
  if (copia && *copia == fs::Posto::Occupato && volo.guasto()) return errore(*volo.guasto());
  return copia;
}

}  // namespace velmasta::organizer
