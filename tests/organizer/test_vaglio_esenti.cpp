// The gate lets through the files that the scan finds in the folders the system trees exempt
// (the drives under /run/media, a home folder under /var), where the settings' sources or the
// whole computer hold them, and keeps the rest of the trees refused. The paths are judged as
// this machine has them: none of them exists here, so no link stands in the way.

#include <gtest/gtest.h>

#include "organizer/vaglio_piano.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

TEST(VaglioEsenti, FileDelleCartelleEsentiSottoGliAlberi) {
  prova::VariabileAmbiente casa("HOME", std::string("/var/home/u"));
  prova::CartellaProva t;
  struct Caso {
    std::vector<std::string> radici;
    const char* origine;
    std::string_view rifiuto;
  };
  const Caso casi[] = {
      {{"/"}, "/run/media/u/USB/foto.jpg", ""},
      {{"/"}, "/var/home/u/Documenti/b.pdf", ""},
      {{"/run"}, "/run/media/u/USB/foto.jpg", ""},
      {{"/var/home"}, "/var/home/u/Documenti/b.pdf", ""},
      {{"/var"}, "/var/home/u/Documenti/b.pdf", ""},
      {{"/"}, "/run/user/1000/x.pdf", IN_ZONA_PROTETTA},
      {{"/"}, "/var/home/altro/e.pdf", IN_ZONA_PROTETTA},
      {{"/"}, "/var/lib/d.pdf", IN_ZONA_PROTETTA},
      {{"/var/lib"}, "/var/home/u/Documenti/b.pdf", FUORI_AMBITO},
  };
  for (const auto& c : casi) {
    VaglioFile vaglio({c.radici, (t / "Ordinati").string(), t / "dati", {}});
    EXPECT_EQ(vaglio.rifiuto(c.origine), c.rifiuto) << c.radici.front() << " " << c.origine;
  }
}

}  // namespace
}  // namespace velmasta::organizer
