#pragma once

// Calls through the command table as the shell does, waiting for the one reply.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "lib/comandi.hpp"
#include "lib/senza_schermo.hpp"
#include "support/cartella_prova.hpp"

namespace std {
// Readable failure messages for replies (found by argument-dependent lookup).
inline void PrintTo(const expected<string, string>& r, ostream* os) {
  *os << (r ? "ok " + *r : "err " + r.error());
}
}  // namespace std

namespace velmasta::prova {

// A reply that is awaited later; counts the replies so that a second one is noticed.
class RispostaAttesa {
 public:
  lib::Rispondi rispondi() {
    return [stato = stato_](lib::Risposta r) {
      std::lock_guard blocco(stato->mutex);
      if (++stato->risposte == 1) stato->promessa.set_value(std::move(r));
    };
  }
  // Generous, for a loaded machine: a call that never answers fails the test instead of
  // hanging it.
  lib::Risposta attendi() {
    auto esito = futuro_.wait_for(std::chrono::seconds(120));
    if (esito != std::future_status::ready) {
      ADD_FAILURE() << "nessuna risposta";
      return errore("nessuna risposta");
    }
    return futuro_.get();
  }
  bool pronta() const {
    return futuro_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  int risposte() const {
    std::lock_guard blocco(stato_->mutex);
    return stato_->risposte;
  }

 private:
  struct Stato {
    std::mutex mutex;
    std::promise<lib::Risposta> promessa;
    int risposte = 0;
  };
  std::shared_ptr<Stato> stato_ = std::make_shared<Stato>();
  std::shared_future<lib::Risposta> futuro_ = stato_->promessa.get_future().share();
};

// Starts the call; nothing when the name is not a command.
inline std::unique_ptr<RispostaAttesa> avvia(const Applicazione& app, const std::string& nome,
                                             std::string_view args = "{}") {
  auto valore = json::analizza(args);
  EXPECT_TRUE(valore) << args;
  auto attesa = std::make_unique<RispostaAttesa>();
  if (!lib::gestisci_comando(app, nome, valore.value_or(json::Valore()), attesa->rispondi())) {
    return nullptr;
  }
  return attesa;
}

// The call's reply; the test fails when the name is not a command.
inline lib::Risposta chiama(const Applicazione& app, const std::string& nome,
                            std::string_view args = "{}") {
  auto attesa = avvia(app, nome, args);
  if (!attesa) {
    ADD_FAILURE() << "comando sconosciuto: " << nome;
    return errore("comando sconosciuto");
  }
  return attesa->attendi();
}

// A JSON text as a string literal of the reply.
inline std::string testo_json(std::string_view s) { return json::scrivi_compatto(std::string(s)); }

// A handle with a data folder of its own and the headless opener and file manager, whose
// requests are kept.
struct AppComandi : AppProva {
  explicit AppComandi(std::filesystem::path dati) : AppProva(std::move(dati)) {
    lib::usa_aperture_senza_schermo(app, [r = richieste](const std::string& riga) {
      std::lock_guard blocco(r->mutex);
      r->righe.push_back(riga);
    });
  }
  std::vector<std::string> aperture() const {
    std::lock_guard blocco(richieste->mutex);
    return richieste->righe;
  }
  struct Richieste {
    std::mutex mutex;
    std::vector<std::string> righe;
  };
  std::shared_ptr<Richieste> richieste = std::make_shared<Richieste>();
};

}  // namespace velmasta::prova
