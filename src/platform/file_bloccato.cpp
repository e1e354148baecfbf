#include "platform/file_bloccato.hpp"

#include <cerrno>
#include <utility>

#include "platform/file.hpp"

namespace velmasta::fs {

namespace {

std::unexpected<ErroreApertura> fallita(int numero) {
  return std::unexpected<ErroreApertura>(ErroreApertura{errore_os(numero), numero});
}

// 0 when the name still leads to the open regular file, else the reason to open it again
// (ESTALE) or to give up.
int stesso_file(OperazioniFile& ops, int fd, const std::filesystem::path& file, Metadati& aperto) {
  auto a = ops.stato_aperto(fd);
  if (!a) return a.error();
  auto n = ops.stato(file, false);
  if (!n) return n.error();
  if (n->volume != a->volume || n->inode != a->inode) return ESTALE;
  aperto = *a;
  return aperto.tipo == TipoVoce::File ? 0 : EINVAL;
}

}  // namespace

bool ErroreApertura::bloccato() const { return numero == EWOULDBLOCK; }

std::expected<FileBloccato, ErroreApertura> FileBloccato::apri(const std::filesystem::path& file,
                                                               Apertura apertura,
                                                               OperazioniFile& ops,
                                                               std::uint32_t permessi) {
  int motivo = ESTALE;
  for (int tentativo = 0; tentativo < 16 && motivo == ESTALE; ++tentativo) {
    auto fd = ops.apri_scrittura(file, apertura, permessi);
    if (!fd) return fallita(fd.error());
    DescrittoreAperto aperto(ops, *fd);
    Metadati m;
    auto bloccato = ops.blocca(aperto.get());
    motivo = bloccato ? stesso_file(ops, aperto.get(), file, m) : bloccato.error();
    if (motivo == 0) return FileBloccato(std::move(aperto), file, m.dimensione);
    // A new file that another process took over and removed before the lock was ours: the
    // name is no longer ours to use.
    if (apertura == Apertura::SoloNuova && (motivo == ESTALE || motivo == ENOENT)) {
      return fallita(EEXIST);
    }
    // A name that vanished after the open may come back as a new file only when creating.
    if (motivo == ENOENT && apertura == Apertura::CreaSeManca) motivo = ESTALE;
  }
  return fallita(motivo);
}

Esito<std::string> FileBloccato::leggi_tutto() const {
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = fd_.ops().leggi_in(fd_.get(), buf, sizeof buf, out.size());
    if (!n) return errore(errore_os(n.error()));
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

Esito<void> FileBloccato::aggiungi_riga(std::string_view riga) {
  const std::uint64_t inizio = fine_;
  std::string byte(riga);
  byte += '\n';
  std::string_view resto = byte;
  while (!resto.empty()) {
    auto n = fd_.ops().scrivi_in(fd_.get(), resto.data(), resto.size(), fine_);
    if (!n || *n == 0) {
      (void)tronca(inizio);
      return errore(errore_os(n ? EIO : n.error()));
    }
    fine_ += *n;
    resto.remove_prefix(*n);
  }
  return {};
}

Esito<void> FileBloccato::tronca(std::uint64_t lunghezza) {
  if (auto r = fd_.ops().tronca(fd_.get(), lunghezza); !r) return errore(errore_os(r.error()));
  fine_ = lunghezza;
  return {};
}

void FileBloccato::elimina() && {
  FileBloccato chiuso = std::move(*this);
  if (chiuso.fd_.ops().elimina(chiuso.percorso_)) return;
  (void)chiuso.tronca(0);
}

}  // namespace velmasta::fs
