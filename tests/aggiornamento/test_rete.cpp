/*
 * Tests the transfer layer for updates: which URLs are allowed, how redirects are followed, the
 * byte caps, the pause and total time limits, and passing the body to a receiver. The stub servers
 * play scripted answers, and each test checks both the error text and how many requests the stub
 * received.
 */
#include <gtest/gtest.h>

#include "aggiornamento/rete.hpp"
#include "support/server_stub.hpp"

namespace velmasta::aggiornamento {
namespace {

using prova::PassoStub;
using prova::risposta_http;
using prova::RispostaStub;
using prova::ServerStub;
using namespace std::chrono_literals;

constexpr RegoleRete LOCALE{true, 1000};

TEST(Rete, OnlyHttpsUnlessPlainHttpTo127001IsAllowed) {
  struct Caso {
    const char* url;
    bool normale;
    bool locale;
  };
  const Caso casi[] = {
      {"https://updates.example/latest.json", true, true},
      {"HTTPS://updates.example/latest.json", true, true},
      {"https://127.0.0.1:8443/latest.json", true, true},
      {"http://127.0.0.1:8080/latest.json", false, true},
      {"http://localhost:8080/latest.json", false, false},
      {"http://127.0.0.2/latest.json", false, false},
      {"http://127.0.0.1.example/latest.json", false, false},
      {"http://updates.example/latest.json", false, false},
      {"ftp://127.0.0.1/latest.json", false, false},
      {"file:///etc/passwd", false, false},
      {"updates.example/latest.json", false, false},
      {"", false, false},
  };
  for (const auto& c : casi) {
    // The byte cap of 1 does not matter here; only the address is judged.
    EXPECT_EQ(indirizzo_ammesso(c.url, {false, 1}), c.normale) << c.url;
    EXPECT_EQ(indirizzo_ammesso(c.url, {true, 1}), c.locale) << c.url;
  }
}

prova::RispostaStub rinvio(const std::string& verso) {
  return risposta_http(302, "Found", "altrove", {{"Location", verso}});
}

TEST(Rete, RedirectsAreFollowedUpToFive) {
  // Five redirects and then the answer: six requests in all.
  std::vector<prova::RispostaStub> catena(5, rinvio("/ancora"));
  catena.push_back(risposta_http(200, "OK", "fatto"));
  ServerStub server(catena);
  auto r = scarica_testo(server.url("/inizio"), LOCALE);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "fatto");
  // The last request goes to the redirect's relative target.
  ASSERT_EQ(server.ricevute().size(), 6u);
  EXPECT_EQ(server.ricevute().back().destinazione, "/ancora");
}

TEST(Rete, ASixthRedirectIsAnError) {
  // A single answer is served for every request, so every reply is a redirect.
  ServerStub server({rinvio("/ancora")});
  auto r = scarica_testo(server.url("/inizio"), LOCALE);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "troppi rinvii da " + server.url("/inizio"));
  // The first request and five followed redirects make six; the sixth redirect is refused rather
  // than followed.
  EXPECT_EQ(server.ricevute().size(), 6u);
}

TEST(Rete, ARedirectToAnAddressNotAllowedIsNotFollowed) {
  ServerStub meta({risposta_http(200, "OK", "fatto")});
  // Targets that the address rules refuse; `meta` would answer if it were ever reached.
  const std::string vietati[] = {
      "http://localhost:" + std::to_string(meta.porta()) + "/meta",
      "ftp://127.0.0.1:" + std::to_string(meta.porta()) + "/meta",
  };
  for (const auto& verso : vietati) {
    ServerStub server({rinvio(verso)});
    auto r = scarica_testo(server.url("/inizio"), LOCALE);
    ASSERT_FALSE(r) << verso;
    EXPECT_EQ(r.error(), "indirizzo non ammesso: " + verso);
  }
  // Neither refused target was contacted.
  EXPECT_TRUE(meta.ricevute().empty());
}

TEST(Rete, PlainHttpIsRefusedWithoutTheTestSetting) {
  ServerStub server({risposta_http(200, "OK", "fatto")});
  // Without the local allowance the plain-http URL is refused before any request is sent.
  auto r = scarica_testo(server.url("/latest.json"), {false, 1000});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "indirizzo non ammesso: " + server.url("/latest.json"));
  EXPECT_TRUE(server.ricevute().empty());
}

TEST(Rete, FailuresAreErrors) {
  const std::string grande(1001, 'x');
  struct Caso {
    prova::RispostaStub risposta;
    std::string errore;
  };
  // 404 and 500 fail with their status; a 1001-byte body over the 1000 cap fails both with and
  // without a length; a short body and no answer fail with any message.
  const Caso casi[] = {
      {risposta_http(404, "Not Found", "no"), "risposta HTTP 404 da "},
      {risposta_http(500, "Internal Server Error", ""), "risposta HTTP 500 da "},
      {risposta_http(200, "OK", grande), "risposta più grande di 1000 byte"},
      // No length given: the cap is applied while the body arrives.
      {{{{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + grande}}},
       "risposta più grande di 1000 byte"},
      // The body stops halfway.
      {{{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nmeta"}}}, ""},
      // No answer at all.
      {{}, ""},
  };
  for (const auto& c : casi) {
    ServerStub server({c.risposta});
    auto r = scarica_testo(server.url("/x"), LOCALE);
    ASSERT_FALSE(r) << c.errore;
    EXPECT_TRUE(r.error().starts_with(c.errore)) << r.error();
  }
}

// A chunked body that goes on far beyond every limit here (32 MiB) without ever ending.
RispostaStub senza_fine(const std::string& testa) {
  // Chunk size 10000 in hex is 65536 bytes; 512 of them make 32 MiB with no end.
  const std::string pezzo = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  return RispostaStub{
      {PassoStub{testa + "Transfer-Encoding: chunked\r\n\r\n"}, PassoStub{pezzo, 0ms, 512}}};
}

TEST(Rete, EveryBodyIsCountedRedirectsAndErrorsToo) {
  // A 100,000-byte cap on the final body.
  constexpr RegoleRete regole{true, 100'000};
  struct Caso {
    RispostaStub risposta;
    std::uint64_t massimo;
  };
  // The final body stops at `massimo_byte`; redirect and error bodies stop at
  // MASSIMO_ALTRE_RISPOSTE.
  const Caso casi[] = {
      {senza_fine("HTTP/1.1 200 OK\r\n"), regole.massimo_byte},
      {senza_fine("HTTP/1.1 302 Found\r\nLocation: /altrove\r\n"), MASSIMO_ALTRE_RISPOSTE},
      {senza_fine("HTTP/1.1 500 Internal Server Error\r\n"), MASSIMO_ALTRE_RISPOSTE},
  };
  for (const auto& c : casi) {
    ServerStub server({c.risposta});
    std::uint64_t dati = 0;
    auto r = scarica(server.url("/x"), regole, [&dati](std::string_view pezzo) -> Esito<void> {
      dati += pezzo.size();
      return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "risposta più grande di " + std::to_string(c.massimo) + " byte");
    // The receiver never gets more than the cap in total.
    EXPECT_LE(dati, regole.massimo_byte);
    // The overflowing redirect is not followed.
    EXPECT_EQ(server.ricevute().size(), 1u);
  }
}

TEST(Rete, AnAnswerThatStallsIsGivenUp) {
  const std::string testa = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Each stalls for 60 s at a different point, far beyond the 300 ms limit set below.
  const RispostaStub casi[] = {
      // Not a byte after the request.
      {{PassoStub{"", 60s}}},
      // The head, then nothing.
      {{PassoStub{"HTTP/1.1 200 OK\r\n", 60s}}},
      // Part of the body, then nothing.
      {{PassoStub{testa + "4\r\nmeta\r\n", 60s}}},
      // Part of a redirect's body.
      {{PassoStub{"HTTP/1.1 302 Found\r\nLocation: /altrove\r\nContent-Length: 10\r\n\r\nmeta",
                  60s}}},
  };
  for (const auto& risposta : casi) {
    ServerStub server({risposta});
    RegoleRete regole{true, 1000};
    // Limits the pause between received bytes, not the whole transfer.
    regole.attesa_massima = 300ms;
    auto r = scarica_testo(server.url("/x"), regole);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "nessun byte ricevuto per 300 ms da " + server.url("/x"));
  }
}

TEST(Rete, ASlowButMovingAnswerCompletesWithoutATotalLimit) {
  // A byte every 150 ms, 4.5 s in all: longer than the limit on a pause, each pause far within
  // it.
  ServerStub server({RispostaStub{
      {PassoStub{"HTTP/1.1 200 OK\r\nContent-Length: 30\r\nConnection: close\r\n\r\n"},
       PassoStub{"x", 150ms, 30}}}});
  RegoleRete regole{true, 1000};
  regole.attesa_massima = 4s;
  auto r = scarica_testo(server.url("/x"), regole);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, std::string(30, 'x'));
}

TEST(Rete, ATotalLimitCoversTheWholeTransferRedirectsIncluded) {
  // Two hundred bytes at 50 ms each need 10 s, far past the 400 ms total.
  const RispostaStub lenta{
      {PassoStub{"HTTP/1.1 200 OK\r\nContent-Length: 200\r\nConnection: close\r\n\r\n"},
       PassoStub{"x", 50ms, 200}}};
  // Each redirect arrives well within the limit; together they do not.
  RispostaStub rinvio_lento = rinvio("/ancora");
  // A 150 ms delay on each redirect: the third one ends near 450 ms, past the 400 ms total and
  // before the five-redirect limit.
  rinvio_lento.passi.insert(rinvio_lento.passi.begin(), PassoStub{"", 150ms});
  const std::vector<RispostaStub> casi[] = {{lenta}, {rinvio_lento}};
  for (const auto& risposte : casi) {
    ServerStub server(risposte);
    // The third field sets the total time limit for the whole transfer, redirects included.
    RegoleRete regole{true, 1000, 400ms};
    auto r = scarica_testo(server.url("/x"), regole);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "nessuna risposta entro 400 ms da " + server.url("/x"));
  }
}

TEST(Rete, AnErrorOfTheReceiverEndsTheTransfer) {
  ServerStub server({risposta_http(200, "OK", "contenuto")});
  auto r = scarica(server.url("/x"), LOCALE,
                   [](std::string_view) -> Esito<void> { return errore("disco pieno"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "disco pieno");
}

}  // namespace
}  // namespace velmasta::aggiornamento
