#include "lib/uscita.hpp"

#include <mutex>

namespace velmasta::lib {

// One lock orders "Esci" against the start and the end of every moving command: a command
// either began before "Esci" (and is waited for) or does not begin at all.
struct StatoUscita {
  std::mutex mutex;
  int in_corso = 0;
  bool chiesta = false;
  std::function<void()> esci;
};

namespace {

std::shared_ptr<StatoUscita> stato_uscita(const Applicazione& app) {
  if (auto s = app.stato->trova<StatoUscita>()) return s;
  app.stato->registra(std::make_shared<StatoUscita>());
  return app.stato->trova<StatoUscita>();
}

}  // namespace

void chiedi_uscita(const Applicazione& app, std::function<void()> esci) {
  auto s = stato_uscita(app);
  {
    std::lock_guard blocco(s->mutex);
    if (s->chiesta) return;
    s->chiesta = true;
    if (s->in_corso > 0) {
      s->esci = std::move(esci);
      return;
    }
  }
  esci();
}

std::optional<ComandoCheSposta> ComandoCheSposta::inizia(const Applicazione& app) {
  auto s = stato_uscita(app);
  std::lock_guard blocco(s->mutex);
  if (s->chiesta) return std::nullopt;
  ++s->in_corso;
  return ComandoCheSposta(std::move(s));
}

ComandoCheSposta::~ComandoCheSposta() {
  if (!stato_) return;  // moved from
  std::function<void()> esci;
  {
    std::lock_guard blocco(stato_->mutex);
    // No command begins once "Esci" is chosen, so the count reaches 0 after it only once.
    if (--stato_->in_corso == 0 && stato_->chiesta) esci = std::move(stato_->esci);
  }
  if (esci) esci();
}

}  // namespace velmasta::lib
