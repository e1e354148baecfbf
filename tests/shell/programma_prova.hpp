#pragma once

// The real program started by a test in its graphical session: a temporary home, its window
// seen through X, its tray menu and the notifications it sends seen over the session bus.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/finestra_x.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::prova {

using namespace std::chrono_literals;

// Waits until `fatto` holds, polling; false when the time is up.
bool attendi_che(const std::function<bool()>& fatto, std::chrono::milliseconds limite = 60s);

class ProgrammaProva {
 public:
  explicit ProgrammaProva(const CartellaProva& casa) : casa_(casa) {}
  ~ProgrammaProva();

  void avvia(const std::vector<std::string>& argomenti,
             const std::vector<std::string>& ambiente_in_piu = {});
  // The exit code, or nothing when it has not ended in time.
  std::optional<int> attendi_uscita(std::chrono::milliseconds limite = 60s);
  std::string errori() const;  // what it wrote on standard error
  pid_t pid() const { return pid_; }
  std::filesystem::path cartella_dati() const;

 private:
  const CartellaProva& casa_;
  pid_t pid_ = -1;
  std::filesystem::path file_errori_;
};

// A stand-in tray of tests/tools/tray-finto in the test's session ("notifiche", "senza-host" or
// "x"), serving once made; ended by its pid.
class TrayFinto {
 public:
  TrayFinto(const CartellaProva& casa, std::string modo);
  ~TrayFinto();
  TrayFinto(const TrayFinto&) = delete;
  TrayFinto& operator=(const TrayFinto&) = delete;
  // How many of its lines are `riga`, and the wait until it has written one.
  std::size_t righe(const std::string& riga) const;
  bool attendi_riga(const std::string& riga) const;
  // Ends it, and waits until the session has seen it go.
  void ferma();

 private:
  std::string modo_;
  pid_t pid_ = -1;
  std::filesystem::path uscita_;
};

// The tray menu exported by the program: the labels of its entries, and a click on one.
std::vector<std::string> voci_del_tray();
bool scegli_nel_tray(const std::string& etichetta);

// Records the desktop notifications sent on the session bus from its creation on.
class NotificheOsservate {
 public:
  NotificheOsservate();
  ~NotificheOsservate();
  std::vector<std::pair<std::string, std::string>> ricevute();  // title, body

 private:
  struct Stato;
  Stato* stato_;
};

}  // namespace velmasta::prova
