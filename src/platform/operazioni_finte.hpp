#pragma once

// A fake of the file-system calls for tests: every call goes to the real disk unless the test
// asked for it to fail, and a test can act on the disk just before a chosen call.

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/operazioni_file.hpp"

namespace velmasta::fs {

class OperazioniFinte final : public OperazioniFile {
 public:
  explicit OperazioniFinte(OperazioniFile& vere = operazioni_di_sistema()) : vere_(vere) {}

  // The `volta`-th call of this kind from now on (1: the next one) fails with `codice` and
  // touches nothing; with `sempre`, every later one fails too.
  void fallisci(Chiamata c, int codice, int volta = 1, bool sempre = false);
  // Every later call of this kind at a place that `dove` picks (either place of a rename or a
  // link) fails with `codice` and touches nothing.
  void fallisci_dove(Chiamata c, int codice, std::function<bool(const Luogo&)> dove);
  // Runs `azione` just before the `volta`-th call of this kind from now on.
  void prima_di(Chiamata c, std::function<void()> azione, int volta = 1);
  // From now on every call on a place or an open descriptor at or below `cartella` (an absolute
  // path without links) fails with `codice`, as on a disk that has failed, until `ripara`.
  void guasta_disco(const stdfs::path& cartella, int codice);
  void ripara() { dischi_guasti_.clear(); }
  // From now on a no-replace rename with both places at or below `cartella` (an absolute path
  // without links) fails with EINVAL, and a hard link there with EPERM, touching nothing: a
  // disk whose driver has neither, as exFAT through FUSE.
  void senza_rinomine_esclusive(const stdfs::path& cartella) {
    senza_esclusive_.push_back(cartella.native());
  }
  // From now on what is at or below `cartella` (an absolute path without links) reports the
  // device number `volume`, as a disk mounted again under another one does.
  void rinumera(const stdfs::path& cartella, std::uint64_t volume);
  // From now on every look at or below `cartella` (an absolute path without links) passes what
  // it found through `cambia`, with the place's whole path: inode numbers given afresh, one
  // given again to a new file, another birth time.
  void altera(const stdfs::path& cartella,
              std::function<void(const std::string& percorso, Metadati& m)> cambia);
  // From now on the file system on device `volume` is known by `marchio` (empty: none), and
  // keeps its inode numbers across mounts or not.
  void marca(std::uint64_t volume, std::string marchio, bool inode_stabili = true) {
    marchi_[volume] = {std::move(marchio), inode_stabili};
  }
  // Runs before every call with its kind; a crash test ends the process there.
  void osserva(std::function<void(Chiamata)> osservatore) { osservatore_ = std::move(osservatore); }
  // Runs after every call that went through to the disk, with its kind.
  void osserva_dopo(std::function<void(Chiamata)> osservatore) {
    osservatore_dopo_ = std::move(osservatore);
  }

  int chiamate(Chiamata c) const;

  EsitoOs<Metadati> stato(const Luogo& p, bool segui) override;
  EsitoOs<Metadati> stato_aperto(int fd) override;
  EsitoOs<void> rinomina_senza_sostituire(const Luogo& da, const Luogo& a) override;
  EsitoOs<void> rinomina(const Luogo& da, const Luogo& a) override;
  EsitoOs<void> collega(const Luogo& da, const Luogo& a) override;
  EsitoOs<void> elimina(const Luogo& p) override;
  EsitoOs<int> crea_esclusivo(const Luogo& p, std::uint32_t permessi = PERMESSI_PRIVATI) override;
  EsitoOs<int> apri_lettura(const Luogo& p, bool segui = true) override;
  EsitoOs<int> apri_scrittura(const Luogo& p, Apertura apertura, std::uint32_t permessi) override;
  EsitoOs<int> apri_cartella(const Luogo& p, bool segui = true) override;
  EsitoOs<std::vector<std::string>> elenca(const Luogo& cartella) override;
  EsitoOs<void> crea_cartella(const Luogo& p,
                              std::uint32_t permessi = PERMESSI_CARTELLA_COMUNE) override;
  EsitoOs<void> rimuovi_cartella(const Luogo& p) override;
  EsitoOs<std::size_t> leggi(int fd, char* dati, std::size_t quanti) override;
  EsitoOs<std::size_t> leggi_in(int fd, char* dati, std::size_t quanti,
                                std::uint64_t posizione) override;
  EsitoOs<std::size_t> scrivi(int fd, const char* dati, std::size_t quanti) override;
  EsitoOs<std::size_t> scrivi_in(int fd, const char* dati, std::size_t quanti,
                                 std::uint64_t posizione) override;
  EsitoOs<void> tronca(int fd, std::uint64_t lunghezza) override;
  EsitoOs<void> sincronizza(int fd) override;
  EsitoOs<void> blocca(int fd) override;
  EsitoOs<void> imposta_tempi(int fd, timespec accesso, timespec modifica) override;
  EsitoOs<void> imposta_permessi(int fd, std::uint32_t permessi) override;
  EsitoOs<void> chiudi(int fd) override;
  EsitoOs<SistemaFile> sistema_file(const Luogo& cartella, std::uint64_t volume) override;

 private:
  struct Guasto {
    int codice;
    int volta;
    bool sempre;
  };
  struct Azione {
    std::function<void()> fai;
    int volta;
  };
  struct GuastoDove {
    int codice;
    std::function<bool(const Luogo&)> dove;
  };

  // Counts the call, runs what is due before it, and gives the error it must fail with (0
  // when it goes through).
  int entra(Chiamata c, std::initializer_list<const Luogo*> luoghi = {});
  void esci(Chiamata c) {
    if (osservatore_dopo_) osservatore_dopo_(c);
  }

  // The error of a failed disk that holds the place (a descriptor when its name is empty),
  // else 0.
  int sul_disco(const Luogo& p) const;
  int sul_disco(const std::string& percorso) const;
  // Whether every place is at or below a folder whose disk has no no-replace rename.
  bool senza_esclusive(std::initializer_list<const Luogo*> luoghi) const;
  // What a look at a place reports once renumbered and altered.
  EsitoOs<Metadati> rinumerato(const Luogo& p, EsitoOs<Metadati> m) const;

  OperazioniFile& vere_;
  std::vector<std::pair<std::string, int>> dischi_guasti_;
  std::vector<std::string> senza_esclusive_;
  std::vector<std::pair<std::string, std::uint64_t>> rinumerati_;
  std::vector<std::pair<std::string, std::function<void(const std::string&, Metadati&)>>> alterati_;
  std::map<std::uint64_t, SistemaFile> marchi_;
  std::map<Chiamata, int> conteggi_;
  std::multimap<Chiamata, Guasto> guasti_;
  std::multimap<Chiamata, Azione> azioni_;
  std::multimap<Chiamata, GuastoDove> guasti_dove_;
  std::function<void(Chiamata)> osservatore_;
  std::function<void(Chiamata)> osservatore_dopo_;
};

}  // namespace velmasta::fs
