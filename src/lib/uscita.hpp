#pragma once

// "Esci" and the commands that move the user's files (the run of a plan, the undo). Once begun,
// such a command ends and hands over its reply before the program ends; after "Esci" none
// begins. The passes of the watch and of "Velmasta adesso" are not waited for: what one leaves
// in its line journal is folded in at the next start.

#include <functional>
#include <memory>
#include <optional>

#include "platform/applicazione.hpp"

namespace velmasta::lib {

// The answer of a moving command that arrives after "Esci": it does not begin.
inline constexpr const char* USCITA_IN_CORSO = "Velmasta si sta chiudendo.";

// The choice of "Esci": `esci` ends the program. It is called at once when no moving command
// runs; otherwise by the last of them, on its own thread, right after that command has handed
// over its reply. Choosing "Esci" again while waiting changes nothing.
void chiedi_uscita(const Applicazione& app, std::function<void()> esci);

struct StatoUscita;

// A moving command, counted for the life of the value.
class ComandoCheSposta {
 public:
  // Nothing once "Esci" was chosen: the command does not begin.
  static std::optional<ComandoCheSposta> inizia(const Applicazione& app);

  ComandoCheSposta(ComandoCheSposta&& altro) noexcept = default;
  ComandoCheSposta& operator=(ComandoCheSposta&&) = delete;
  ComandoCheSposta(const ComandoCheSposta&) = delete;
  ComandoCheSposta& operator=(const ComandoCheSposta&) = delete;
  // Ends the program when "Esci" was waiting for this command alone.
  ~ComandoCheSposta();

 private:
  explicit ComandoCheSposta(std::shared_ptr<StatoUscita> stato) : stato_(std::move(stato)) {}
  std::shared_ptr<StatoUscita> stato_;
};

}  // namespace velmasta::lib
