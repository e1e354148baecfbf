#include <gtest/gtest.h>

#include "lib/ponte.hpp"
#include "lib/risorse.hpp"

namespace velmasta::lib {
namespace {

TEST(Ponte, BusteDiRisposta) {
  EXPECT_EQ(busta_risposta(Risposta(std::string("null"))), R"({"ok":null})");
  EXPECT_EQ(busta_risposta(Risposta(std::string(R"({"a":[1,"è"]})"))), R"({"ok":{"a":[1,"è"]}})");
  EXPECT_EQ(busta_risposta(errore("Command x not found")), R"({"err":"Command x not found"})");
  EXPECT_EQ(busta_risposta(errore("a \"b\" \\ \u2028 «c»")),
            "{\"err\":\"a \\\"b\\\" \\\\ \u2028 «c»\"}");
  // A reply's text goes back through the reader unchanged.
  auto letto = json::analizza(busta_risposta(errore("non \xff utf8")));
  ASSERT_TRUE(letto);
  EXPECT_EQ((*letto)["err"], "non \uFFFD utf8");
}

TEST(Ponte, MessaggiDellaPagina) {
  auto m = leggi_messaggio(R"({"cmd":"cerca_file","args":{"query":"è"}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->cmd, "cerca_file");
  EXPECT_EQ(m->args["query"], "è");
  auto senza = leggi_messaggio(R"({"cmd":"plugin:app|version"})");
  ASSERT_TRUE(senza);
  EXPECT_TRUE(senza->args.is_object());
  EXPECT_TRUE(senza->args.empty());
  for (const char* cattivo : {"", "[]", R"({"args":{}})", R"({"cmd":1,"args":{}})",
                              R"({"cmd":"x","args":[]})", R"({"cmd":"x","cmd":"y"})", "{} x"}) {
    auto r = leggi_messaggio(cattivo);
    ASSERT_FALSE(r) << cattivo;
    EXPECT_TRUE(r.error().starts_with("invalid message: ")) << r.error();
  }
}

}  // namespace
}  // namespace velmasta::lib

namespace velmasta::lib {
namespace {

TEST(Risorse, ChiaveEsattaSenzaQueryETipoPerEstensione) {
  const Risorsa tabella[] = {{"/index.html", "<html>"}, {"/assets/index-ab12cd34.js", "x()"}};
  EXPECT_EQ(cerca_risorsa(tabella, "/index.html"), "<html>");
  EXPECT_EQ(cerca_risorsa(tabella, "/index.html?v=1#a"), "<html>");
  EXPECT_EQ(cerca_risorsa(tabella, "/assets/index-ab12cd34.js"), "x()");
  for (const char* assente : {"/", "", "index.html", "/INDEX.html", "/index.htm", "/assets/"}) {
    EXPECT_FALSE(cerca_risorsa(tabella, assente)) << assente;
  }
  EXPECT_EQ(tipo_media("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(tipo_media("/assets/index-ab12cd34.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(tipo_media("/assets/index-ab12cd34.css"), "text/css; charset=utf-8");
  EXPECT_EQ(tipo_media("/favicon.svg"), "image/svg+xml");
  EXPECT_EQ(tipo_media("/senza"), "application/octet-stream");
}

}  // namespace
}  // namespace velmasta::lib
