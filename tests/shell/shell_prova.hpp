#pragma once

// A window of the real shell in the test's own process, on the test pages, with a way to run
// the page's scripts and wait for them.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "shell/contesto.hpp"

namespace velmasta::prova {

class ShellProva {
 public:
  // The window on the test pages of the program's scheme; or on `ingresso`, with `pagina` as the
  // program's page.
  ShellProva();
  ShellProva(std::string_view pagina, const std::string& ingresso);
  ~ShellProva();

  shell::ContestoShell& shell() { return *shell_; }
  WebKitWebView* vista() { return shell_->vista; }
  std::string indirizzo();

  // Runs an async function body in the page and gives its result as JSON text, or "errore: "
  // and the text of its exception.
  std::string esegui(const std::string& corpo);

  // Runs the main loop until `fatto` holds or the time is up (generous: CI machines are busy).
  bool attendi(const std::function<bool()>& fatto,
               std::chrono::milliseconds limite = std::chrono::seconds(60));

  std::vector<std::string> indirizzi_aperti;

 private:
  std::unique_ptr<shell::ContestoShell> shell_;
  WebKitWebContext* contesto_ = nullptr;
};

// A web server on 127.0.0.1:`porta` in the test's main loop, serving the test pages; it counts
// the requests it received. The loop runs while the window's test waits. It holds the port
// against the other runs of this suite on the machine from its start to its end, and fails
// the test when it cannot listen.
class ServerPagine {
 public:
  explicit ServerPagine(unsigned porta);
  ~ServerPagine();
  bool in_ascolto() const;
  std::vector<std::string> richieste;  // the paths asked for

 private:
  struct Stato;
  std::unique_ptr<Stato> stato_;
};

}  // namespace velmasta::prova
