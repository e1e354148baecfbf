#pragma once

// Test fixtures: a fresh folder under /tmp with a plain name, and an application handle whose
// data folder lives inside it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/applicazione.hpp"

namespace velmasta::prova {

class CartellaProva {
 public:
  CartellaProva();
  ~CartellaProva();
  CartellaProva(const CartellaProva&) = delete;
  CartellaProva& operator=(const CartellaProva&) = delete;

  const std::filesystem::path& radice() const { return radice_; }
  std::filesystem::path operator/(std::string_view nome) const { return radice_ / nome; }

  // Writes a file (and its folders) with the given bytes; returns its path.
  std::filesystem::path scrivi(std::string_view relativo, std::string_view byte) const;

 private:
  std::filesystem::path radice_;
};

std::string leggi(const std::filesystem::path& file);

// The later of the file's modification and change times, as the settle time of a pass counts
// them; the epoch when the file cannot be looked at.
std::chrono::system_clock::time_point ultimo_cambio(const std::filesystem::path& file);
// Makes folders nested below `sotto` until the path is exactly `lunghezza` bytes long, and
// returns it: a deep folder whose own path still fits the system's limit.
std::filesystem::path cartella_lunga(const std::filesystem::path& sotto, std::size_t lunghezza);

struct NotificaRegistrata {
  std::string titolo;
  std::string corpo;
};

// A handle whose data folder is `dati`, with no Desktop folder, a recording notification
// facility and a fixed clock (both readings of it).
struct AppProva {
  explicit AppProva(std::filesystem::path dati, std::uint64_t ora = 1'700'000'000);
  Applicazione app;
  std::filesystem::path dati;
  std::shared_ptr<std::vector<NotificaRegistrata>> notifiche;
};

}  // namespace velmasta::prova
