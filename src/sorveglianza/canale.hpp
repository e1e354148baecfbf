#pragma once

// An unbounded channel between threads: any number of senders, one receiver. It closes when
// the last sender is gone; a send fails once the receiver is gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmasta::sorveglianza {

template <class T>
class Canale {
  struct Nucleo {
    std::mutex mutex;
    std::condition_variable arrivo;
    std::deque<T> coda;
    std::size_t mittenti = 0;
    bool ricevitore_vivo = true;
  };

 public:
  class Mittente {
   public:
    explicit Mittente(std::shared_ptr<Nucleo> n) : n_(std::move(n)) {
      std::lock_guard blocco(n_->mutex);
      ++n_->mittenti;
    }
    Mittente(const Mittente& altro) : Mittente(altro.n_) {}
    Mittente(Mittente&&) noexcept = default;
    Mittente& operator=(const Mittente&) = delete;
    Mittente& operator=(Mittente&&) = delete;
    ~Mittente() {
      if (!n_) return;
      std::lock_guard blocco(n_->mutex);
      if (--n_->mittenti == 0) n_->arrivo.notify_all();
    }

    // False, and the value dropped, when the receiver is gone.
    bool invia(T valore) const {
      std::lock_guard blocco(n_->mutex);
      if (!n_->ricevitore_vivo) return false;
      n_->coda.push_back(std::move(valore));
      n_->arrivo.notify_one();
      return true;
    }

   private:
    std::shared_ptr<Nucleo> n_;
  };

  enum class Stato { Ricevuto, Scaduto, Chiuso };

  class Ricevitore {
   public:
    explicit Ricevitore(std::shared_ptr<Nucleo> n) : n_(std::move(n)) {}
    Ricevitore(Ricevitore&&) noexcept = default;
    Ricevitore& operator=(Ricevitore&&) = delete;
    Ricevitore(const Ricevitore&) = delete;
    Ricevitore& operator=(const Ricevitore&) = delete;
    ~Ricevitore() {
      if (!n_) return;
      std::lock_guard blocco(n_->mutex);
      n_->ricevitore_vivo = false;
      n_->coda.clear();
    }

    // Waits at most `attesa` for the next value. Values already sent are received before the
    // channel reads as closed.
    Stato ricevi_per(std::chrono::steady_clock::duration attesa, std::optional<T>& valore) {
      std::unique_lock blocco(n_->mutex);
      auto pronto = [&] { return !n_->coda.empty() || n_->mittenti == 0; };
      if (!n_->arrivo.wait_for(blocco, attesa, pronto)) return Stato::Scaduto;
      if (n_->coda.empty()) return Stato::Chiuso;
      valore.emplace(std::move(n_->coda.front()));
      n_->coda.pop_front();
      return Stato::Ricevuto;
    }

   private:
    std::shared_ptr<Nucleo> n_;
  };

  // A new channel's two ends.
  static std::pair<Mittente, Ricevitore> crea() {
    auto n = std::make_shared<Nucleo>();
    return {Mittente(n), Ricevitore(n)};
  }
};

}  // namespace velmasta::sorveglianza
