#include "sorveglianza/avvio.hpp"

namespace velmasta::sorveglianza {

// Placeholder until the watch exists: nothing is watched.
void avvia_sorveglianza(const Applicazione&) {}

std::uint8_t controlla_prerequisiti_sorveglianza(const std::filesystem::path&,
                                                 const std::optional<std::filesystem::path>&) {
  return 1;
}

}  // namespace velmasta::sorveglianza
