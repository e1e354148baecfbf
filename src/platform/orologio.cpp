/*
 * Reads the system clock as whole seconds since the Unix epoch, with a clock set before 1970
 * giving 0.
 */
#include "platform/orologio.hpp"

#include <chrono>

namespace velmasta {

std::uint64_t adesso_secondi() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace velmasta
