// The program's window for the end-to-end tests, which cannot reach X from the page:
//   finestra-x stato    prints "visibile", "nascosta" or "assente"
//   finestra-x chiudi   asks the window to close, as a window manager's close button does

#include <cstdio>
#include <string>

#include "shell/finestra_x.hpp"

int main(int argc, char** argv) {
  const std::string comando = argc == 2 ? argv[1] : "";
  auto finestra = velmasta::prova::finestra_di(0);
  if (comando == "stato") {
    std::puts(!finestra ? "assente" : finestra->visibile ? "visibile" : "nascosta");
    return 0;
  }
  if (comando == "chiudi" && finestra) {
    velmasta::prova::chiudi_finestra(finestra->id);
    return 0;
  }
  std::fprintf(stderr, "usage: finestra-x stato|chiudi (with the window present)\n");
  return 2;
}
