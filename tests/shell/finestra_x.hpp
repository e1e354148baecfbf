#pragma once

// The program's window as the X display sees it, for the tests.

#include <sys/types.h>

#include <optional>

namespace velmasta::prova {

// The program's window "main" on the display: the top-level window of `pid` (any process for 0)
// at least as wide as the window's minimum.
struct FinestraX {
  unsigned long id = 0;
  bool visibile = false;
};
std::optional<FinestraX> finestra_di(pid_t pid);
void chiudi_finestra(unsigned long id);  // as the window manager's close button does

}  // namespace velmasta::prova
