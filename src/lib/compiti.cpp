#include "lib/compiti.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace velmasta::lib {

namespace {

void esegui_senza_eccezioni(const std::function<void()>& lavoro) {
  try {
    lavoro();
  } catch (...) {
    // A job answers its own call; nothing is left to tell anyone here.
  }
}

// The command thread: started with its first job, never stopped (it may outlive main, so
// it is never destroyed either).
class ThreadComandi {
 public:
  void accoda(std::function<void()> lavoro) {
    std::unique_lock blocco(mutex_);
    coda_.push_back(std::move(lavoro));
    if (!avviato_) {
      try {
        std::thread([this] { servi(); }).detach();
        avviato_ = true;
      } catch (const std::system_error&) {
        // No thread: the caller does the job itself rather than leave the call unanswered.
        auto subito = std::move(coda_.back());
        coda_.pop_back();
        blocco.unlock();
        esegui_senza_eccezioni(subito);
        return;
      }
    }
    pronto_.notify_one();
  }

 private:
  void servi() {
    for (;;) {
      std::function<void()> lavoro;
      {
        std::unique_lock blocco(mutex_);
        pronto_.wait(blocco, [&] { return !coda_.empty(); });
        lavoro = std::move(coda_.front());
        coda_.pop_front();
      }
      esegui_senza_eccezioni(lavoro);
    }
  }

  std::mutex mutex_;
  std::condition_variable pronto_;
  std::deque<std::function<void()>> coda_;
  bool avviato_ = false;
};

ThreadComandi& thread_comandi() {
  static ThreadComandi* t = new ThreadComandi();
  return *t;
}

}  // namespace

Risposta protetto(const std::function<Risposta()>& corpo) {
  try {
    return corpo();
  } catch (const std::exception& e) {
    return errore(std::string("errore interno: ") + e.what());
  } catch (...) {
    return errore("errore interno: eccezione sconosciuta");
  }
}

void consegna(const Rispondi& rispondi, Risposta risposta) {
  try {
    rispondi(std::move(risposta));
  } catch (...) {
    // The shell's delivery failed; the call stays unanswered, the thread goes on.
  }
}

Esito<void> avvia_compito(std::function<void()> lavoro) {
  try {
    std::thread([lavoro = std::move(lavoro)] { esegui_senza_eccezioni(lavoro); }).detach();
    return {};
  } catch (const std::system_error& e) {
    return errore(std::string("errore interno: ") + e.what());
  }
}

void accoda_sul_thread_comandi(std::function<void()> lavoro) {
  thread_comandi().accoda(std::move(lavoro));
}

}  // namespace velmasta::lib
