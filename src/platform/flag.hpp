#pragma once

// Process-wide values shared by the shell and the engine.

#include <atomic>
#include <cstdint>
#include <optional>

namespace velmasta {

// Set while an operation that moves the user's files runs (a plan, an undo, a pass).
extern std::atomic<bool> VELMASTO_IN_CORSO;

// Numbers the runs of this process; take a value with fetch_add(1).
extern std::atomic<std::uint64_t> CONTATORE_RUN;

// Advanced once by every run, pass and undo as soon as it has moved or restored a file. The
// index rebuild compares it before and after its walk (an undo takes no run number), and a
// command compares it around a step that may fail after files moved.
extern std::atomic<std::uint64_t> CONTATORE_SPOSTAMENTI;

// Holds one process-wide boolean flag and clears it on every way out, exceptions included.
// Nobody waits on a flag: a caller that finds it taken refuses, returns empty or tries later.
class GuardiaFlag {
 public:
  // Takes the flag by compare-and-swap; nothing when another operation holds it.
  static std::optional<GuardiaFlag> prendi(std::atomic<bool>& flag);

  GuardiaFlag(GuardiaFlag&& altra) noexcept : flag_(altra.flag_) { altra.flag_ = nullptr; }
  GuardiaFlag& operator=(GuardiaFlag&&) = delete;
  GuardiaFlag(const GuardiaFlag&) = delete;
  GuardiaFlag& operator=(const GuardiaFlag&) = delete;
  ~GuardiaFlag();

 private:
  explicit GuardiaFlag(std::atomic<bool>& flag) : flag_(&flag) {}
  std::atomic<bool>* flag_;
};

// VELMASTO_IN_CORSO taken for the life of the guard; nothing when another operation holds it.
struct GuardiaVelmasto {
  static std::optional<GuardiaFlag> prendi() { return GuardiaFlag::prendi(VELMASTO_IN_CORSO); }
};

// The next value of CONTATORE_RUN (the value before the addition).
std::uint64_t prossimo_contatore_run();

// Called by a moving operation at its first moved or restored file.
inline void segna_spostamento() { CONTATORE_SPOSTAMENTI.fetch_add(1); }

}  // namespace velmasta
