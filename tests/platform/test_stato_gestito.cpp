/*
 * Checks that copies of an Applicazione share one state store through their `stato` handle, while
 * a newly built Applicazione gets a store of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/applicazione.hpp"

namespace velmasta {
namespace {

struct Contatore {
  int valore = 0;
};

TEST(StatoGestito, OgniCopiaDellaManigliaVedeLoStessoValoreRegistratoUnaVolta) {
  Applicazione app;
  Applicazione copia = app;
  EXPECT_EQ(copia.stato->trova<Contatore>(), nullptr);

  EXPECT_TRUE(app.stato->registra(std::make_shared<Contatore>(Contatore{1})));
  // The copy's registration is refused because the type is already held, so the write below
  // reaches the object that app registered.
  EXPECT_FALSE(copia.stato->registra(std::make_shared<Contatore>(Contatore{2})));
  copia.stato->trova<Contatore>()->valore = 7;

  EXPECT_EQ(app.stato->trova<Contatore>()->valore, 7);
  EXPECT_EQ(app.stato->trova<std::string>(), nullptr);
  EXPECT_NE(Applicazione{}.stato, app.stato);  // a new handle is a new application
}

}  // namespace
}  // namespace velmasta
