#include "search/cammino.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/percorsi.hpp"
#include "base/unicode.hpp"
#include "platform/file.hpp"
#include "search/estensioni.hpp"
#include "search/parallelo.hpp"

namespace velmasta::search {

namespace {

// Each worker holds one listing open at a time, so the walk never holds more than this many.
constexpr unsigned MASSIMO_LISTATORI = 8;

// One folder's share of the walk in listing order: its files, and the sub-folders and
// diagnostic lines met before each file.
struct Cartella {
  struct Inserto {
    std::size_t prima_di;                // index in `file` this item comes before
    std::unique_ptr<Cartella> cartella;  // a sub-folder, or else
    std::string riga;                    // a diagnostic line
  };
  std::vector<FileRecord> file;
  std::vector<Inserto> inserti;
  std::vector<std::string> sconosciute;

  void riga(std::string testo) { inserti.push_back({file.size(), nullptr, std::move(testo)}); }
};

struct Compito {
  Cartella* cartella;
  std::string byte;    // the path handed to the system
  std::string testo;   // the path as text, for the records and the skip rule
  bool per_nome;       // entries are tested by their own name (FiltroVoci::figli_per_nome)
  bool radice_intera;  // the root "/" of the whole computer: /tmp is passed over
  bool segui;          // the root may be a link to a folder
};

std::string testo_di(std::string_view byte) {
  return unicode::utf8_valido(byte) ? std::string(byte) : unicode::da_byte_lossy(byte);
}

// No separator after a root that already ends in one.
std::string unisci(std::string_view cartella, std::string_view nome) {
  std::string out;
  out.reserve(cartella.size() + 1 + nome.size());
  out += cartella;
  if (out.empty() || out.back() != '/') out += '/';
  out += nome;
  return out;
}

std::string riga_saltata(std::string_view percorso, int err) {
  return "[velmasta] scansione: voce saltata: " + std::string(percorso) + ": " + fs::errore_os(err);
}

std::string riga_metadati(std::string_view percorso, int err) {
  return "[velmasta] scansione: metadati non leggibili per " + std::string(percorso) + ": " +
         fs::errore_os(err);
}

std::optional<std::uint64_t> secondi_unix(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

// One plain file: recorded when of a known kind (only then is its metadata queried), its
// extension noted when unhandled, otherwise ignored. `metadati` fills a stat or returns errno.
template <class Metadati>
void file_semplice(Cartella& out, std::string_view nome, std::string percorso, Metadati metadati) {
  std::string_view estensione = estensione_del_nome(nome).value_or("");
  if (is_known_extension(estensione)) {
    struct stat st {};
    if (int err = metadati(st); err != 0) {
      out.riga(riga_metadati(percorso, err));
      return;
    }
    out.file.push_back({std::move(percorso), std::string(nome), unicode::minuscolo(estensione),
                        static_cast<std::uint64_t>(st.st_size), secondi_unix(st)});
  } else if (is_unhandled_extension(estensione)) {
    while (!estensione.empty() && estensione.front() == '.') estensione.remove_prefix(1);
    out.sconosciute.push_back(unicode::minuscolo(estensione));
  }
}

class Camminata {
 public:
  Camminata(const FiltroVoci& filtro, Compito radice) : filtro_(filtro) {
    pila_.push_back(std::move(radice));
  }

  void esegui() {
    in_parallelo(fili_per(MASSIMO_LISTATORI), [this](std::size_t) { lavora(); });
  }

 private:
  void lavora() {
    std::unique_lock blocco(mutex_);
    for (;;) {
      pronto_.wait(blocco, [&] { return !pila_.empty() || attivi_ == 0; });
      if (pila_.empty()) return;
      Compito c = std::move(pila_.back());
      pila_.pop_back();
      ++attivi_;
      blocco.unlock();
      std::vector<Compito> figli;
      elenca(c, figli);
      blocco.lock();
      --attivi_;
      // Reversed, so that the first sub-folder is taken next: the walk stays close to its own
      // order and the pile stays short.
      for (auto it = figli.rbegin(); it != figli.rend(); ++it) pila_.push_back(std::move(*it));
      if (!figli.empty() || attivi_ == 0) pronto_.notify_all();
    }
  }

  void elenca(Compito& c, std::vector<Compito>& figli) {
    int opzioni = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (c.segui ? 0 : O_NOFOLLOW);
    int fd = ::open(c.byte.c_str(), opzioni);
    if (fd < 0) {
      c.cartella->riga(riga_saltata(c.testo, errno));
      return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      c.cartella->riga(riga_saltata(c.testo, errno));
      ::close(fd);
      return;
    }
    for (;;) {
      errno = 0;
      const dirent* d = ::readdir(dir);
      if (d == nullptr) {
        if (errno != 0) c.cartella->riga(riga_saltata(c.testo, errno));
        break;
      }
      std::string_view nome(d->d_name);
      if (nome == "." || nome == "..") continue;
      voce(c, fd, d->d_type, d->d_name, figli);
    }
    ::closedir(dir);
  }

  void voce(Compito& c, int fd, unsigned char tipo, const char* nome_z,
            std::vector<Compito>& figli) {
    std::string_view nome_byte(nome_z);
    if (c.radice_intera && nome_byte == "tmp") return;
    std::string nome = testo_di(nome_byte);
    std::string percorso;
    if (c.per_nome) {
      if (filtro_.scarta_nome(nome)) return;
    } else {
      percorso = unisci(c.testo, nome);
      if (filtro_.scarta(percorso)) return;
    }
    if (percorso.empty()) percorso = unisci(c.testo, nome);
    struct stat st {};
    bool letto = false;
    if (tipo == DT_UNKNOWN) {
      if (::fstatat(fd, nome_z, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        c.cartella->riga(riga_saltata(percorso, errno));
        return;
      }
      letto = true;
      tipo = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (tipo == DT_DIR) {
      if (filtro_.per_identita() && !letto) {
        if (::fstatat(fd, nome_z, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          c.cartella->riga(riga_saltata(percorso, errno));
          return;
        }
        letto = true;
      }
      // An excluded place reached under another name (a link's target, a bind mount).
      if (letto && filtro_.identita_esclusa({static_cast<std::uint64_t>(st.st_dev),
                                             static_cast<std::uint64_t>(st.st_ino)})) {
        return;
      }
      auto sotto = std::make_unique<Cartella>();
      bool per_nome = c.per_nome || filtro_.figli_per_nome(percorso);
      figli.push_back({sotto.get(), unisci(c.byte, nome_byte), percorso, per_nome, false, false});
      c.cartella->inserti.push_back({c.cartella->file.size(), std::move(sotto), {}});
      return;
    }
    if (tipo != DT_REG) return;  // links and special files are passed over
    file_semplice(*c.cartella, nome, std::move(percorso), [&](struct stat& out) {
      if (letto) {
        out = st;
        return 0;
      }
      return ::fstatat(fd, nome_z, &out, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    });
  }

  const FiltroVoci& filtro_;
  std::mutex mutex_;
  std::condition_variable pronto_;
  std::vector<Compito> pila_;
  std::size_t attivi_ = 0;
};

// The folders' shares in walk order; diagnostic lines go out as they come in that order.
EsitoScansione raccogli(Cartella& cima) {
  struct Passo {
    Cartella* cartella;
    std::size_t file = 0;
    std::size_t inserto = 0;
  };
  EsitoScansione out;
  std::vector<Passo> pila{{&cima}};
  while (!pila.empty()) {
    Passo& p = pila.back();
    Cartella& c = *p.cartella;
    if (p.inserto < c.inserti.size() && c.inserti[p.inserto].prima_di <= p.file) {
      auto& inserto = c.inserti[p.inserto++];
      if (inserto.cartella) {
        pila.push_back({inserto.cartella.get()});
      } else {
        inserto.riga += '\n';
        std::fwrite(inserto.riga.data(), 1, inserto.riga.size(), stderr);
      }
    } else if (p.file < c.file.size()) {
      out.file.push_back(std::move(c.file[p.file++]));
    } else {
      for (auto& e : c.sconosciute) out.estensioni_sconosciute.insert(std::move(e));
      pila.pop_back();
    }
  }
  return out;
}

bool radice_del_computer(std::string_view radice) {
  auto c = percorsi::componenti(radice, percorsi::Regole::Disco);
  return c.size() == 1 && c[0].tipo == percorsi::TipoComponente::Radice;
}

using Nomi = std::vector<std::string_view>;

// The names of an absolute path as the system reads it, byte for byte; none for a relative
// one or one with "..", whose place the text alone does not tell.
std::optional<Nomi> nomi_assoluti(std::string_view percorso) {
  if (!percorso.starts_with('/')) return std::nullopt;
  Nomi nomi;
  for (std::size_t i = 0; i < percorso.size();) {
    std::size_t fine = std::min(percorso.find('/', i), percorso.size());
    std::string_view nome = percorso.substr(i, fine - i);
    if (nome == "..") return std::nullopt;
    if (!nome.empty() && nome != ".") nomi.push_back(nome);
    i = fine + 1;
  }
  return nomi;
}

std::string percorso_dei_primi(const Nomi& nomi, std::size_t quanti) {
  std::string out;
  for (std::size_t i = 0; i < quanti; ++i) (out += '/') += nomi[i];
  return out.empty() ? "/" : out;
}

bool a_partire_da(const Nomi& nomi, const Nomi& base) {
  return nomi.size() >= base.size() && std::equal(base.begin(), base.end(), nomi.begin());
}

// Whether the walk of `radice` reaches the folder: at or below it, not in /tmp below "/",
// and no folder on the way down is dropped by the skip rule.
bool raggiunge(const Nomi& radice, const Nomi& cartella, const FiltroVoci& filtro) {
  if (!a_partire_da(cartella, radice)) return false;
  if (radice.empty() && !cartella.empty() && cartella.front() == "tmp") return false;
  for (std::size_t k = radice.size(); k < cartella.size(); ++k) {
    if (filtro.scarta(percorso_dei_primi(cartella, k))) return false;
  }
  return true;
}

// Whether the exempted folder is to be walked for the root: strictly below it, kept by the
// skip rule itself but dropped with a folder above it, and reached from the root through
// folders alone, as the walk would have entered them.
bool tenuta_per(const Nomi& radice, const Nomi& esente, const FiltroVoci& filtro) {
  if (esente.size() <= radice.size() || !a_partire_da(esente, radice)) return false;
  if (radice.empty() && esente.front() == "tmp") return false;
  if (raggiunge(radice, esente, filtro) ||
      filtro.scarta(percorso_dei_primi(esente, esente.size()))) {
    return false;
  }
  for (std::size_t k = radice.size() + 1; k <= esente.size(); ++k) {
    struct stat st {};
    if (::lstat(percorso_dei_primi(esente, k).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        filtro.identita_esclusa(
            {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)})) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> radici_esenti(const std::vector<std::string>& radici,
                                       const FiltroVoci& filtro) {
  std::vector<Nomi> di_radici;
  for (const auto& r : radici) {
    if (auto n = nomi_assoluti(r)) di_radici.push_back(std::move(*n));
  }
  std::vector<Nomi> tenute;
  for (const auto& testo : filtro.zone().esenti()) {
    auto esente = nomi_assoluti(testo);
    if (!esente || std::find(tenute.begin(), tenute.end(), *esente) != tenute.end()) continue;
    if (std::any_of(di_radici.begin(), di_radici.end(),
                    [&](const Nomi& r) { return tenuta_per(r, *esente, filtro); })) {
      tenute.push_back(std::move(*esente));
    }
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tenute.size(); ++i) {
    bool raggiunta = std::any_of(di_radici.begin(), di_radici.end(),
                                 [&](const Nomi& r) { return raggiunge(r, tenute[i], filtro); });
    for (std::size_t j = 0; j < tenute.size() && !raggiunta; ++j) {
      raggiunta = j != i && raggiunge(tenute[j], tenute[i], filtro);
    }
    if (!raggiunta) out.push_back(percorso_dei_primi(tenute[i], tenute[i].size()));
  }
  return out;
}

EsitoScansione cammina_radici(const std::vector<std::string>& radici, const FiltroVoci& filtro) {
  EsitoScansione out;
  auto aggiungi = [&](std::string_view radice) {
    EsitoScansione parte = cammina(radice, filtro);
    out.file.insert(out.file.end(), std::make_move_iterator(parte.file.begin()),
                    std::make_move_iterator(parte.file.end()));
    out.estensioni_sconosciute.merge(parte.estensioni_sconosciute);
  };
  for (const auto& r : radici) aggiungi(r);
  for (const auto& e : radici_esenti(radici, filtro)) aggiungi(e);
  return out;
}

EsitoScansione cammina(std::string_view radice, const FiltroVoci& filtro) {
  if (filtro.scarta(radice) || filtro.radice_esclusa(radice)) return {};
  Cartella cima;
  std::string byte(radice);
  std::string testo = testo_di(radice);
  struct stat st {};
  if (::lstat(byte.c_str(), &st) != 0) {
    cima.riga(riga_saltata(testo, errno));
  } else if (S_ISREG(st.st_mode)) {
    std::string nome = fs::testo_percorso(std::filesystem::path(byte).filename());
    file_semplice(cima, nome, testo, [&](struct stat& out) {
      out = st;
      return 0;
    });
  } else if (S_ISDIR(st.st_mode) ||
             (S_ISLNK(st.st_mode) && ::stat(byte.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    Compito c{&cima, byte, testo, filtro.figli_per_nome(testo), radice_del_computer(testo), true};
    Camminata(filtro, std::move(c)).esegui();
  }
  return raccogli(cima);
}

}  // namespace velmasta::search
