#pragma once

// A window of the real shell in the test's own process, on the test pages, with a way to run
// the page's scripts and wait for them.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "shell/contesto.hpp"

namespace velmasta::prova {

class ShellProva {
 public:
  ShellProva();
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

}  // namespace velmasta::prova
