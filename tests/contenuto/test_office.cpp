/*
 * Checks the text preview of Office files read as ZIP archives. Each case writes an archive with
 * `scrivi_zip`, asks `estrai_anteprima` for it by extension, and compares the result through
 * `testo_di`. The cases cover which parts are read, how markup is stripped, the length limit, and
 * files that give no preview.
 */
#include <gtest/gtest.h>

#include <string>

#include "contenuto/anteprima.hpp"
#include "contenuto/fixture.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::contenuto {
namespace {

// Returns nullopt both for no preview and for an image preview, so a single comparison checks the
// kind of preview and its text.
std::optional<std::string> testo_di(const std::optional<Anteprima>& a) {
  if (!a || !std::holds_alternative<Testo>(*a)) return std::nullopt;
  return std::get<Testo>(*a).testo;
}

// `parti` lists the archive's entries as name and content pairs; `atteso` empty means the case
// must give no text preview.
struct CasoOffice {
  const char* nome;
  const char* estensione;
  std::vector<std::pair<std::string, std::string>> parti;
  std::optional<std::string> atteso;
};

TEST(AnteprimaOffice, PartiFisseSenzaMarcatura) {
  const std::string lungo(4000, 'x');
  // The expectations pin down several behaviours. Entities stay as written, and separate runs join
  // with a space ("Fat tura"). Of an xlsx only the shared strings are read, not the sheet values
  // (4242 is absent). In a pptx, slides 1 to 3 are read and missing ones skipped, while slide4
  // never appears. Text stops at 4096 bytes, so 5000 'u' give 4096 and slide2 is dropped. Below
  // that, 4000 'x' take the next slide after a space. Part names are case-sensitive, and a
  // non-UTF-8 part or one of 33 MiB gives nothing.
  const CasoOffice casi[] = {
      {"riferimenti e testo spezzato",
       "docx",
       {{"word/document.xml",
         "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r><w:t>Fat</w:t></w:r><w:r><w:t>"
         "tura</w:t></w:r></w:p><w:p><w:t>Rossi &amp; Figli &lt;srl&gt;</w:t></w:p>"
         "</w:body></w:document>"}},
       "Fat tura Rossi &amp; Figli &lt;srl&gt;"},
      {"maiuscole nell'estensione", "DOCX", {{"word/document.xml", "<w:t>Ciao</w:t>"}}, "Ciao"},
      {"> fuori dai tag e tag non chiuso",
       "docx",
       {{"word/document.xml", "a>b\n\t\xE2\x80\x83 c <w:t incompiuto"}},
       "a b c"},
      {"solo stringhe condivise",
       "xlsx",
       {{"xl/sharedStrings.xml", "<sst><si><t>Entrate</t></si><si><t>Uscite</t></si></sst>"},
        {"xl/worksheets/sheet1.xml", "<sheetData><row><c><v>4242</v></c></row></sheetData>"}},
       "Entrate Uscite"},
      {"una diapositiva, due mancanti",
       "pptx",
       {{"ppt/slides/slide1.xml", "<p:sld><a:t>Titolo</a:t></p:sld>"}},
       "Titolo"},
      {"diapositiva mancante saltata",
       "pptx",
       {{"ppt/slides/slide1.xml", "<a:t>uno</a:t>"},
        {"ppt/slides/slide3.xml", "<a:t>tre</a:t>"},
        {"ppt/slides/slide4.xml", "<a:t>quattro</a:t>"}},
       "uno tre"},
      {"dopo 4096 byte nessun'altra parte",
       "pptx",
       {{"ppt/slides/slide1.xml", std::string(5000, 'u')},
        {"ppt/slides/slide2.xml", "<a:t>due</a:t>"}},
       std::string(4096, 'u')},
      {"sotto i 4096 byte la parte dopo si aggiunge",
       "pptx",
       {{"ppt/slides/slide1.xml", lungo}, {"ppt/slides/slide2.xml", "<a:t>seconda</a:t>"}},
       lungo + " seconda"},
      {"nome esatto della parte", "docx", {{"Word/Document.xml", "<w:t>no</w:t>"}}, std::nullopt},
      {"solo marcatura",
       "docx",
       {{"word/document.xml", "<w:body> <w:p/> </w:body>"}},
       std::nullopt},
      {"parte non UTF-8 saltata", "docx", {{"word/document.xml", "caff\xE8"}}, std::nullopt},
      {"parte oltre 32 MiB lasciata",
       "docx",
       {{"word/document.xml", std::string(33u * 1024 * 1024, 'a')}},
       std::nullopt},
  };
  prova::CartellaProva dir;
  int n = 0;
  // Every case gets its own numbered file, so no case reads the archive of an earlier one.
  for (const auto& c : casi) {
    auto file = dir / ("doc" + std::to_string(n++) + "." + c.estensione);
    prova::scrivi_zip(file, c.parti);
    EXPECT_EQ(testo_di(estrai_anteprima(file.string(), c.estensione)), c.atteso) << c.nome;
  }
}

TEST(AnteprimaOffice, NienteDaUnFileCheNonEZip) {
  prova::CartellaProva dir;
  auto finto = dir.scrivi("finto.docx", "<w:t>non sono un archivio</w:t>");
  auto vuoto = dir.scrivi("vuoto.xlsx", "");
  auto troncato = dir / "troncato.pptx";
  prova::scrivi_zip(troncato, {{"ppt/slides/slide1.xml", std::string(3000, 't')}});
  std::string byte = prova::leggi(troncato);
  // Rewrites the same path with only the first half of the archive, which drops the central
  // directory at the end of the ZIP.
  dir.scrivi("troncato.pptx", byte.substr(0, byte.size() / 2));
  EXPECT_FALSE(estrai_anteprima(finto.string(), "docx"));
  EXPECT_FALSE(estrai_anteprima(vuoto.string(), "xlsx"));
  EXPECT_FALSE(estrai_anteprima(troncato.string(), "pptx"));
  EXPECT_FALSE(estrai_anteprima((dir / "manca.docx").string(), "docx"));
}

}  // namespace
}  // namespace velmasta::contenuto
