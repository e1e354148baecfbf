/*
 * Serves scripted HTTP answers on a loopback port for tests. The constructor opens a listening
 * socket on a free port and starts an accepting thread; each connection gets its own thread that
 * reads one request (head plus Content-Length body), records it, and answers with the scripted
 * response of the same index. Answers are sequences of steps, each sent a number of times with a
 * pause between, so tests can send huge or slow bodies and later see how many bytes went and
 * whether the peer cut them short. The received list, the pending answer count and the stop flag
 * are all guarded by one mutex, and the destructor stops and joins every thread.
 */
#include "support/server_stub.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace velmasta::prova {

namespace {

// Port 0 lets the kernel pick a free port, which getsockname then reads back into `porta`; any
// failure aborts.
int apri_ascolto(std::uint16_t& porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  socklen_t n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) std::abort();
  porta = ntohs(a.sin_port);
  return fd;
}

bool pronto(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A 20 ms wait, so the accept and read loops come back to check the stop flag instead of
  // blocking for good.
  return ::poll(&p, 1, 20) > 0;
}

// How many of the bytes went: all of them, or those sent before the peer closed.
std::size_t invia(int fd, std::string_view byte) {
  std::size_t inviati = 0;
  while (inviati < byte.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE that would end
    // the test process.
    ssize_t n = ::send(fd, byte.data() + inviati, byte.size() - inviati, MSG_NOSIGNAL);
    if (n <= 0) break;
    inviati += static_cast<std::size_t>(n);
  }
  return inviati;
}

std::string_view rifila_spazi(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits the head into the request line's parts and the header list.
void leggi_testa(std::string_view testa, RichiestaRicevuta& r) {
  // For example "GET /v1 HTTP/1.1\r\nHost: x\r\n" gives the method GET, the target /v1 and the
  // header (Host, x); the head ends with the last header's CRLF, so the final search finds nothing
  // and the empty remainder stops the loop.
  auto fine_riga = testa.find("\r\n");
  std::string_view prima = testa.substr(0, fine_riga);
  auto s1 = prima.find(' ');
  auto s2 = prima.find(' ', s1 + 1);
  r.metodo = prima.substr(0, s1);
  r.destinazione = prima.substr(s1 + 1, s2 - s1 - 1);
  while (fine_riga != std::string_view::npos) {
    auto inizio = fine_riga + 2;
    fine_riga = testa.find("\r\n", inizio);
    std::string_view riga = testa.substr(inizio, fine_riga - inizio);
    if (riga.empty()) break;
    auto due_punti = riga.find(':');
    r.intestazioni.emplace_back(riga.substr(0, due_punti),
                                rifila_spazi(riga.substr(due_punti + 1)));
  }
}

std::size_t lunghezza_corpo(const RichiestaRicevuta& r) {
  for (const auto& [nome, valore] : r.intestazioni) {
    // The header name is compared without regard to case; without the header the body counts as
    // empty.
    if (::strcasecmp(nome.c_str(), "content-length") == 0) return std::stoul(valore);
  }
  return 0;
}

std::string testa_http(int stato, std::string_view motivo,
                       const std::vector<std::pair<std::string, std::string>>& intestazioni,
                       std::size_t lunghezza) {
  std::string testa = "HTTP/1.1 " + std::to_string(stato) + " " + std::string(motivo) + "\r\n";
  for (const auto& [nome, valore] : intestazioni) testa += nome + ": " + valore + "\r\n";
  // Content-Length always comes from the body size and Connection: close is always added, after
  // the caller's headers.
  return testa + "Content-Length: " + std::to_string(lunghezza) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace

RispostaStub risposta_http(int stato, std::string_view motivo, std::string_view corpo,
                           std::vector<std::pair<std::string, std::string>> intestazioni) {
  return RispostaStub{
      {PassoStub{testa_http(stato, motivo, intestazioni, corpo.size()) + std::string(corpo)}}};
}

RispostaStub risposta_json(std::string_view corpo) { return risposta_http(200, "OK", corpo); }

RispostaStub risposta_strumento(std::string_view nome, std::string_view input_json) {
  return risposta_json(R"({"content":[{"type":"tool_use","name":")" + std::string(nome) +
                       R"(","input":)" + std::string(input_json) + "}]}");
}

// The head announces `mib` MiB, and a single step of 1 MiB is repeated `mib` times, so the whole
// body is never held in memory: for mib = 3, Content-Length is 3145728 and three sends follow.
RispostaStub risposta_enorme(std::size_t mib) {
  constexpr std::size_t MIB = std::size_t{1} << 20;
  return RispostaStub{
      {PassoStub{testa_http(200, "OK", {{"content-type", "application/json"}}, mib * MIB)},
       PassoStub{std::string(MIB, 'x'), std::chrono::milliseconds(0), mib}}};
}

ServerStub::ServerStub(std::vector<RispostaStub> risposte)
    : risposte_(std::move(risposte)), ascolto_(apri_ascolto(porta_)) {
  // The server needs at least one response, because the answer to every request beyond the list
  // falls back to the last one.
  if (risposte_.empty()) std::abort();
  if (::listen(ascolto_, 16) != 0) std::abort();
  accettatore_ = std::thread([this] { accetta(); });
}

ServerStub::~ServerStub() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    // Setting the flag under the lock and waking all waiters ends the accept loop, the read loops
    // and any pause between answer steps early.
    fermo_ = true;
  }
  fermo_cv_.notify_all();
  accettatore_.join();
  // The connection threads are joined only after the accepting thread, which is the only one that
  // adds to this list.
  for (auto& t : connessioni_) t.join();
  ::close(ascolto_);
}

std::string ServerStub::url(std::string_view percorso) const {
  return "http://127.0.0.1:" + std::to_string(porta_) + std::string(percorso);
}

std::vector<RichiestaRicevuta> ServerStub::ricevute() const {
  std::lock_guard<std::mutex> l(mutex_);
  return ricevute_;
}

bool ServerStub::attendi_risposte(std::chrono::milliseconds limite) const {
  std::unique_lock<std::mutex> l(mutex_);
  // True once no answer is still being sent, false if `limite` passes first.
  return risposte_cv_.wait_for(l, limite, [this] { return in_risposta_ == 0; });
}

bool ServerStub::attendi(std::chrono::milliseconds pausa) {
  std::unique_lock<std::mutex> l(mutex_);
  // True while the server runs: it waits up to `pausa` and returns false as soon as the stop flag
  // is set; with a zero pause it only checks the flag.
  return !fermo_cv_.wait_for(l, pausa, [this] { return fermo_; });
}

void ServerStub::accetta() {
  while (attendi(std::chrono::milliseconds(0))) {
    if (!pronto(ascolto_)) continue;
    int fd = ::accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) connessioni_.emplace_back([this, fd] { servi(fd); });
  }
}

void ServerStub::servi(int fd) {
  std::string letto;
  RichiestaRicevuta r;
  std::size_t fine_testa = std::string::npos;
  std::size_t atteso = 0;
  bool completa = false;
  // A request that is never complete, because the peer closed or the server stopped, is neither
  // recorded nor answered.
  while (!completa && attendi(std::chrono::milliseconds(0))) {
    if (!pronto(fd)) continue;
    char buf[65536];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    letto.append(buf, static_cast<std::size_t>(n));
    if (fine_testa == std::string::npos && (fine_testa = letto.find("\r\n\r\n")) != letto.npos) {
      r.arrivo = std::chrono::steady_clock::now();
      leggi_testa(std::string_view(letto).substr(0, fine_testa + 2), r);
      // Head plus its blank line plus body: with the blank line found at 40 and a Content-Length
      // of 10, the request ends at byte 54.
      atteso = fine_testa + 4 + lunghezza_corpo(r);
    }
    completa = fine_testa != std::string::npos && letto.size() >= atteso;
  }
  if (completa) {
    r.corpo = letto.substr(fine_testa + 4, atteso - fine_testa - 4);
    std::size_t indice;
    {
      std::lock_guard<std::mutex> l(mutex_);
      // The index and the pending count are taken under one lock, so attendi_risposte already
      // counts this answer as pending before any byte goes out.
      indice = ricevute_.size();
      ricevute_.push_back(std::move(r));
      ++in_risposta_;
    }
    rispondi(fd, indice);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// Sends the answer to request `indice`, counting what went.
void ServerStub::rispondi(int fd, std::size_t indice) {
  const auto& risposta = risposte_[std::min(indice, risposte_.size() - 1)];
  bool interrotta = false;
  // A lambda, so that a single return leaves both loops.
  [&] {
    for (const auto& passo : risposta.passi) {
      for (std::size_t i = 0; i < passo.volte; ++i) {
        const std::size_t n = invia(fd, passo.byte);
        {
          std::lock_guard<std::mutex> l(mutex_);
          ricevute_[indice].inviati += n;
        }
        // A short send means the peer closed; the server stopping also ends the steps, but then
        // the answer is not marked as interrupted.
        interrotta = n < passo.byte.size();
        if (interrotta || !attendi(passo.pausa)) return;
      }
    }
  }();
  std::lock_guard<std::mutex> l(mutex_);
  ricevute_[indice].interrotta = interrotta;
  --in_risposta_;
  risposte_cv_.notify_all();
}

// Opens a listening socket and closes it at once, returning a port on which nothing is listening
// any more.
std::uint16_t porta_chiusa() {
  std::uint16_t porta = 0;
  ::close(apri_ascolto(porta));
  return porta;
}

}  // namespace velmasta::prova
