#pragma once

// A small HTTP server on 127.0.0.1 for tests of the model client: it answers each request with
// the bytes it is told (any status line, reason, header or body, with pauses and early closes)
// and records what it received.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmasta::prova {

// One step of an answer: bytes to send, then a pause; all of it `volte` times over.
struct PassoStub {
  std::string byte;
  std::chrono::milliseconds pausa{0};
  std::size_t volte = 1;
};

// The steps of one answer; the connection is closed after the last. No step at all closes the
// connection without answering.
struct RispostaStub {
  std::vector<PassoStub> passi;
};

// A whole HTTP/1.1 answer with Content-Length and "Connection: close".
RispostaStub risposta_http(int stato, std::string_view motivo, std::string_view corpo,
                           std::vector<std::pair<std::string, std::string>> intestazioni = {
                               {"content-type", "application/json"}});

// A 200 answer whose body is the JSON text.
RispostaStub risposta_json(std::string_view corpo);

// A 200 answer with a tool_use block for the tool holding the JSON input.
RispostaStub risposta_strumento(std::string_view nome, std::string_view input_json);

// A 200 answer whose body is `mib` MiB of 'x', sent one MiB at a time: the stub holds one MiB of
// it, whatever its size.
RispostaStub risposta_enorme(std::size_t mib);

struct RichiestaRicevuta {
  std::string metodo;
  std::string destinazione;
  // In the order received, names as written.
  std::vector<std::pair<std::string, std::string>> intestazioni;
  std::string corpo;
  // When the request head had arrived.
  std::chrono::steady_clock::time_point arrivo;
  // The bytes of its answer that the stub managed to send, and whether the peer closed before
  // the answer was all sent.
  std::size_t inviati = 0;
  bool interrotta = false;
};

class ServerStub {
 public:
  // The answers are given to the requests in order; the last one answers every further one.
  explicit ServerStub(std::vector<RispostaStub> risposte);
  ~ServerStub();
  ServerStub(const ServerStub&) = delete;
  ServerStub& operator=(const ServerStub&) = delete;

  std::uint16_t porta() const { return porta_; }
  std::string url(std::string_view percorso = "/v1/messages") const;
  std::vector<RichiestaRicevuta> ricevute() const;
  // Waits until every answer begun has been sent in full or cut short; false when one still
  // goes on after the limit (there only to end a broken test).
  bool attendi_risposte(std::chrono::milliseconds limite = std::chrono::minutes(2)) const;

 private:
  void accetta();
  void servi(int fd);
  void rispondi(int fd, std::size_t indice);
  bool attendi(std::chrono::milliseconds pausa);

  std::vector<RispostaStub> risposte_;
  std::uint16_t porta_ = 0;  // set while opening the listening socket, so declared first
  int ascolto_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable fermo_cv_;
  bool fermo_ = false;
  mutable std::condition_variable risposte_cv_;
  std::size_t in_risposta_ = 0;  // answers being sent now
  std::vector<RichiestaRicevuta> ricevute_;
  std::vector<std::thread> connessioni_;
  std::thread accettatore_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t porta_chiusa();

}  // namespace velmasta::prova
