/*
 * Defines the process-wide flag and counters, and the guard that claims a flag and later releases
 * it.
 */
#include "platform/flag.hpp"

namespace velmasta {

std::atomic<bool> VELMASTO_IN_CORSO{false};
std::atomic<std::uint64_t> CONTATORE_RUN{0};
std::atomic<std::uint64_t> CONTATORE_SPOSTAMENTI{0};

std::optional<GuardiaFlag> GuardiaFlag::prendi(std::atomic<bool>& flag) {
  bool atteso = false;
  if (!flag.compare_exchange_strong(atteso, true)) return std::nullopt;
  return GuardiaFlag(flag);
}

GuardiaFlag::~GuardiaFlag() {
  // A moved-from guard holds a null pointer and clears nothing.
  if (flag_ != nullptr) flag_->store(false);
}

std::uint64_t prossimo_contatore_run() { return CONTATORE_RUN.fetch_add(1); }

}  // namespace velmasta
