#include <gtest/gtest.h>

#include "aggiornamento/rete.hpp"
#include "support/server_stub.hpp"

namespace velmasta::aggiornamento {
namespace {

using prova::risposta_http;
using prova::ServerStub;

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
    EXPECT_EQ(indirizzo_ammesso(c.url, {false, 1}), c.normale) << c.url;
    EXPECT_EQ(indirizzo_ammesso(c.url, {true, 1}), c.locale) << c.url;
  }
}

prova::RispostaStub rinvio(const std::string& verso) {
  return risposta_http(302, "Found", "altrove", {{"Location", verso}});
}

TEST(Rete, RedirectsAreFollowedUpToFive) {
  std::vector<prova::RispostaStub> catena(5, rinvio("/ancora"));
  catena.push_back(risposta_http(200, "OK", "fatto"));
  ServerStub server(catena);
  auto r = scarica_testo(server.url("/inizio"), LOCALE);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "fatto");
  ASSERT_EQ(server.ricevute().size(), 6u);
  EXPECT_EQ(server.ricevute().back().destinazione, "/ancora");
}

TEST(Rete, ASixthRedirectIsAnError) {
  ServerStub server({rinvio("/ancora")});
  auto r = scarica_testo(server.url("/inizio"), LOCALE);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "troppi rinvii da " + server.url("/inizio"));
  EXPECT_EQ(server.ricevute().size(), 6u);
}

TEST(Rete, ARedirectToAnAddressNotAllowedIsNotFollowed) {
  ServerStub meta({risposta_http(200, "OK", "fatto")});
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
  EXPECT_TRUE(meta.ricevute().empty());
}

TEST(Rete, PlainHttpIsRefusedWithoutTheTestSetting) {
  ServerStub server({risposta_http(200, "OK", "fatto")});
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

TEST(Rete, AnErrorOfTheReceiverEndsTheTransfer) {
  ServerStub server({risposta_http(200, "OK", "contenuto")});
  auto r = scarica(server.url("/x"), LOCALE,
                   [](std::string_view) -> Esito<void> { return errore("disco pieno"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "disco pieno");
}

}  // namespace
}  // namespace velmasta::aggiornamento
