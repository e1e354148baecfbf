// A run killed at any moment loses no file: a child process runs a plan and dies part-way;
// the parent runs the start-up recovery and the undo, and looks for every file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include "altro_volume.hpp"
#include "organizer/annullamento.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/recupero.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

namespace stdfs = std::filesystem;
using prova::leggi;

const std::vector<std::string> CARTELLE = {"Documenti", "Foto/2020", "Musica/Vecchia"};

struct Originale {
  stdfs::path origine;
  stdfs::path cartella;  // the planned folder
  std::string byte;
};

// The bytes of file i: unique, and now and then large enough for a copy to take a while.
std::string contenuto(int i) {
  std::size_t lunghezza = i % 25 == 0 ? (1u << 20) : 1000 + static_cast<std::size_t>(i) * 13;
  std::string s = "file " + std::to_string(i) + ":";
  s.resize(lunghezza, static_cast<char>('a' + i % 26));
  return s;
}

void scrivi(const stdfs::path& p, const std::string& byte) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << byte;
}

// One attempt: the sources, a destination holding some of the user's own files, the plan.
struct Scena {
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
  stdfs::path radice;
  std::vector<Originale> originali;
  std::map<stdfs::path, std::string> dell_utente;  // files already at the destination
  PianoVelmasto piano;

  Scena(const stdfs::path& base_radice, int quanti) {
    radice = base_radice / ("Ordinati-" + t.radice().filename().string());
    piano.cartelle = CARTELLE;
    for (int i = 0; i < quanti; ++i) {
      std::string nome = "f" + std::to_string(i % 150) + (i % 3 == 0 ? ".pdf" : ".jpg");
      auto origine = t.scrivi("sorgenti/s" + std::to_string(i / 150) + "/" + nome, contenuto(i));
      const std::string& cartella = CARTELLE[static_cast<std::size_t>(i) % CARTELLE.size()];
      originali.push_back({origine, radice / cartella, contenuto(i)});
      piano.spostamenti.push_back({origine.string(), cartella, ""});
    }
    // Some names are already taken at the destination by the user's own files.
    for (int i = 0; i < quanti; i += 37) {
      auto p = originali[static_cast<std::size_t>(i)].cartella /
               originali[static_cast<std::size_t>(i)].origine.filename();
      std::string byte = "dell'utente " + std::to_string(i);
      scrivi(p, byte);
      dell_utente[p] = byte;
    }
  }
  ~Scena() {
    std::error_code ec;
    stdfs::remove_all(radice, ec);
  }
};

// In the child: the run, ended by SIGKILL just before file-system call number `muori_a` (0:
// never). It writes "r" to `tubo` before every rename, so that the parent can kill it close to a
// chosen move, and at the end "=" and the number of calls a whole run makes.
[[noreturn]] void figlio(const Scena& s, long muori_a, int tubo) {
  fs::OperazioniFinte ops;
  long chiamate = 0;
  ops.osserva([&](fs::Chiamata c) {
    if (++chiamate == muori_a) ::raise(SIGKILL);
    if (c == fs::Chiamata::Rinomina && ::write(tubo, "r", 1) != 1) ::_exit(3);
  });
  auto esito =
      esegui_e_registra(s.dati, s.piano, s.radice.string(), "run-1700000000-0", 1'700'000'000, ops);
  std::string n = "=" + std::to_string(chiamate);
  if (::write(tubo, n.data(), n.size()) != static_cast<ssize_t>(n.size())) ::_exit(3);
  ::_exit(esito ? 0 : 2);
}

struct Morte {
  long muori_a = 0;                     // at this call, or
  int dopo_rinomine = 0;                // once this many renames have begun,
  std::chrono::microseconds attesa{0};  // and this much later
};

// Runs the child to its end or its death; gives the number of calls of a whole run (0 when it
// did not end).
long esegui_figlio(const Scena& s, Morte m) {
  int tubo[2];
  if (::pipe(tubo) != 0) return 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    figlio(s, m.muori_a, tubo[1]);
  }
  ::close(tubo[1]);
  std::string letto;
  bool ucciso = m.dopo_rinomine == 0;
  char buf[64];
  for (ssize_t n; (n = ::read(tubo[0], buf, ucciso ? sizeof buf : 1)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    letto.append(buf, static_cast<std::size_t>(n));
    if (!ucciso && std::count(letto.begin(), letto.end(), 'r') == m.dopo_rinomine) {
      std::this_thread::sleep_for(m.attesa);
      ::kill(pid, SIGKILL);
      ucciso = true;
    }
  }
  ::close(tubo[0]);
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
  }
  auto uguale = letto.find('=');
  return uguale == std::string::npos ? 0 : std::stol(letto.substr(uguale + 1));
}

// Every regular file under a folder.
std::vector<stdfs::path> file_sotto(const stdfs::path& cartella) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  if (!stdfs::exists(cartella, ec)) return out;
  for (auto& e : stdfs::recursive_directory_iterator(cartella)) {
    if (e.is_regular_file() || e.is_symlink()) out.push_back(e.path());
  }
  return out;
}

bool provvisorio(const stdfs::path& p) { return p.filename().string().starts_with(".velmasta"); }

// After the recovery: every journalled move is at its target, every other file at its origin,
// except the one being moved at the kill, which may be at its planned place too.
void controlla_dopo_recupero(const Scena& s) {
  auto voci = records::leggi_diario(s.dati);
  ASSERT_TRUE(voci) << voci.error();
  ASSERT_LE(voci->size(), 1u);
  std::map<std::string, std::string> spostati;  // origin -> journalled target
  if (!voci->empty()) {
    for (const auto& m : voci->front().spostamenti) spostati[m.da] = m.a;
  }
  int fuori_posto = 0;
  for (const auto& o : s.originali) {
    auto it = spostati.find(o.origine.string());
    if (it != spostati.end()) {
      EXPECT_FALSE(stdfs::exists(o.origine)) << o.origine;
      EXPECT_EQ(leggi(it->second), o.byte) << it->second;
    } else if (!stdfs::exists(o.origine)) {
      ++fuori_posto;
    } else {
      EXPECT_EQ(leggi(o.origine), o.byte) << o.origine;
    }
  }
  EXPECT_LE(fuori_posto, 1);
  for (const auto& nome : {"run-1700000000-0.jsonl", "run-1700000000-0.copia"}) {
    EXPECT_FALSE(stdfs::exists(s.dati / nome)) << nome;
  }
}

// After the undo: every file back at its origin, byte for byte, save at most the one moved
// unjournalled at the kill; the user's own files untouched; no temporary file anywhere.
void controlla_dopo_annullamento(const Scena& s) {
  std::map<std::string, const Originale*> per_contenuto;
  for (const auto& o : s.originali) per_contenuto[o.byte] = &o;
  std::vector<const Originale*> restati;  // originals still in the destination
  for (const auto& p : file_sotto(s.radice)) {
    EXPECT_FALSE(provvisorio(p)) << p;
    auto utente = s.dell_utente.find(p);
    if (utente != s.dell_utente.end()) {
      EXPECT_EQ(leggi(p), utente->second) << p;
      continue;
    }
    auto it = per_contenuto.find(leggi(p));
    ASSERT_NE(it, per_contenuto.end()) << "unknown bytes in " << p;
    EXPECT_EQ(p.parent_path(), it->second->cartella) << p;
    restati.push_back(it->second);
  }
  for (const auto& [p, byte] : s.dell_utente) EXPECT_EQ(leggi(p), byte) << p;
  EXPECT_LE(restati.size(), 1u);
  for (const auto& o : s.originali) {
    bool altrove = std::find(restati.begin(), restati.end(), &o) != restati.end();
    if (altrove && !stdfs::exists(o.origine)) continue;  // moved at the kill, never journalled
    ASSERT_TRUE(stdfs::exists(o.origine)) << o.origine;
    EXPECT_EQ(leggi(o.origine), o.byte) << o.origine;
  }
  for (const auto& p : file_sotto(s.t / "sorgenti")) EXPECT_FALSE(provvisorio(p)) << p;
  EXPECT_TRUE(records::leggi_diario(s.dati)) << "diario.json must stay readable";
}

void recupera_e_annulla(const Scena& s) {
  records::recupera_registri_orfani(s.dati);
  { auto v = records::leggi_diario(s.dati); }
  controlla_dopo_recupero(s);
  auto voci = records::leggi_diario(s.dati);
  auto esito = annulla_ultima_esecuzione(s.dati);
  if (voci && voci->empty()) {
    EXPECT_FALSE(esito);
  } else {
    ASSERT_TRUE(esito) << esito.error();
    EXPECT_TRUE(esito->conflitti.empty());
  }
  controlla_dopo_annullamento(s);
}

// Every copy across volumes is flushed to disk several times over, so the plan to the other
// volume is kept shorter.
struct Volume {
  const char* nome;
  stdfs::path base;
  int file;
  int passi;
};

TEST(CrashMover, UccisoInMomentiDiversiNonPerdeNulla) {
  prova::CartellaProva stesso;
  prova::CartellaAltroVolume altro;
  std::vector<Volume> volumi = {{"stesso volume", stesso.radice(), 300, 12}};
  if (!altro.radice().empty()) volumi.push_back({"altro volume", altro.radice(), 80, 5});
  int momenti = 0;
  for (const auto& v : volumi) {
    // A whole run first, for its number of calls and of renames.
    long totale = 0;
    {
      Scena s(v.base, v.file);
      totale = esegui_figlio(s, {});
      ASSERT_GT(totale, v.file) << v.nome;
      recupera_e_annulla(s);
    }
    const int rinomine = v.base == stesso.radice() ? v.file : 2 * v.file;
    // Deaths at chosen calls land between any two of them; deaths near a chosen rename land
    // inside a call too, or between a move and its journal line.
    const int passi = volumi.size() > 1 ? v.passi : 2 * v.passi;
    for (int k = 1; k <= passi; ++k) {
      for (bool vicino : {false, true}) {
        Morte m;
        if (vicino) {
          m.dopo_rinomine = rinomine * k / (passi + 1);
          m.attesa = std::chrono::microseconds(k % 4 * 40);
        } else {
          m.muori_a = totale * k / (passi + 1) + k % 3;
        }
        SCOPED_TRACE(std::string(v.nome) + (vicino ? ", near rename " : ", at call ") +
                     std::to_string(vicino ? m.dopo_rinomine : m.muori_a));
        Scena s(v.base, v.file);
        EXPECT_EQ(esegui_figlio(s, m), 0) << "the child must die before the end";
        recupera_e_annulla(s);
        ++momenti;
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GE(momenti, 30);
}

}  // namespace
}  // namespace velmasta::organizer
