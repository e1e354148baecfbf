/*
 * Tests for turning a list of found files into a move plan. costruisci_piano first asks the
 * assistant for a folder structure, then sends file names in chunks of 60, then sends previews in
 * chunks of 8 for the files the name phase did not place. componi_piano takes the folders as given
 * and asks for no design. The fake assistant in the fixture records the order of its requests, the
 * paths and folders of each, and returns whatever the lambdas set by each test return. The last
 * tests cover riassumi_file, the summary used for the design request, and prepara_anteprime.
 */
#include <gtest/gtest.h>

#include <optional>

#include "assistente_finto.hpp"
#include "claude/scenario.hpp"
#include "contenuto/anteprima.hpp"
#include "modello_giu.hpp"
#include "organizer/costruzione_piano.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::organizer {
namespace {

using claude::Assegnato;
using claude::AssegnazioneContenuto;
using claude::DaLeggere;
using claude::EsitoAssegnazione;
using search::FileRecord;
using Cartelle = std::vector<std::string>;

FileRecord record(std::string path) {
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  auto punto = name.rfind('.');
  std::string ext = punto == std::string::npos ? "" : name.substr(punto + 1);
  return {path, name, ext, 10, 1700000000};
}

// Paths run "/s/f0.txt" to "/s/f<n-1>.txt", so tests read the index back with
// stoi(name.substr(1)), which stops at the '.'.
std::vector<FileRecord> numerati(std::size_t n) {
  std::vector<FileRecord> file;
  for (std::size_t i = 0; i < n; ++i) file.push_back(record("/s/f" + std::to_string(i) + ".txt"));
  return file;
}

std::vector<std::string> paths(const std::vector<FileRecord>& file) {
  std::vector<std::string> out;
  for (const auto& f : file) out.push_back(f.path);
  return out;
}

// The size of each recorded request, in the order the requests were made.
std::vector<std::size_t> dimensioni(const std::vector<std::vector<std::string>>& richieste) {
  std::vector<std::size_t> out;
  for (const auto& r : richieste) out.push_back(r.size());
  return out;
}

// A fresh fake and a default profile per test; each test sets only the replies it needs.
class CostruzionePianoTest : public ::testing::Test {
 protected:
  prova::AssistenteFinto finto;
  records::ProfiloUtente profilo;
};

// With 121 files the name chunks are 60, 60 and 1. Files f0 to f16 get no answer, so those 17 go
// to content in chunks of 8, 8 and 1, ending with f16. The remaining 121 - 17 = 104 files get
// moves.
TEST_F(CostruzionePianoTest, BlocchiDi60PerNomeEDi8PerContenuto) {
  auto file = numerati(121);
  // The first 17 files are left out of the answers, so they go to the content phase.
  finto.nomi = [](const Cartelle&, const std::vector<FileRecord>& blocco) {
    std::vector<EsitoAssegnazione> r;
    for (const auto& f : blocco) {
      if (std::stoi(f.name.substr(1)) >= 17) r.push_back(Assegnato{f.path, "Testi", ""});
    }
    return Esito<std::vector<EsitoAssegnazione>>(r);
  };
  // The last argument comes back unchanged as piano.creato.
  auto piano = costruisci_piano(finto, profilo, file, 42).value();
  EXPECT_EQ(finto.ordine, (Cartelle{"S", "N", "N", "N", "C", "C", "C"}));
  EXPECT_EQ(dimensioni(finto.path_nomi), (std::vector<std::size_t>{60, 60, 1}));
  EXPECT_EQ(dimensioni(finto.path_contenuti), (std::vector<std::size_t>{8, 8, 1}));
  EXPECT_EQ(finto.path_nomi[1].front(), "/s/f60.txt");
  EXPECT_EQ(finto.path_contenuti[2], (Cartelle{"/s/f16.txt"}));
  EXPECT_EQ(piano.spostamenti.size(), 104u);
  EXPECT_EQ(piano.creato, 42u);
  EXPECT_EQ(piano.modello, (Modelli{"claude-sonnet-5", "claude-haiku-4-5"}));
  EXPECT_EQ(piano.da_rivedere, 0u);
}

TEST_F(CostruzionePianoTest, RichiestaPerNomeFallitaMandaTuttoAlContenuto) {
  auto file = numerati(70);
  int chiamata = 0;
  // The counter is captured by reference, so only the first name chunk fails.
  finto.nomi = [&](const Cartelle&, const std::vector<FileRecord>& blocco) {
    if (chiamata++ == 0) return Esito<std::vector<EsitoAssegnazione>>(errore("rete giù"));
    return Esito<std::vector<EsitoAssegnazione>>(
        std::vector<EsitoAssegnazione>{DaLeggere{blocco[3].path}});
  };
  // componi_piano makes no design request, and the given folders become the plan's folders.
  auto piano = componi_piano(finto, profilo, file, {"A"}, 0).value();
  // The failed chunk's 60 files in order, then the one the answer sent, then those it left out.
  std::vector<std::string> attesi = paths(file);
  // Removing index 63 and reinserting f63 at 60 puts it after the failed chunk's 60 files and
  // ahead of f60 to f62, the files the second chunk's answer left out.
  attesi.erase(attesi.begin() + 63);
  attesi.insert(attesi.begin() + 60, file[63].path);
  Cartelle letti;
  for (const auto& r : finto.path_contenuti) letti.insert(letti.end(), r.begin(), r.end());
  EXPECT_EQ(letti, attesi);
  EXPECT_TRUE(piano.spostamenti.empty());
  EXPECT_EQ(piano.cartelle, Cartelle{"A"});
}

TEST_F(CostruzionePianoTest, RisposteFuoriBloccoEOmesse) {
  std::vector<FileRecord> file = {record("C:\\u\\fattura.pdf"), record("C:\\u\\x.bin"),
                                  record("C:\\u\\omesso.doc")};
  finto.nomi = [](const Cartelle&, const std::vector<FileRecord>&) {
    return Esito<std::vector<EsitoAssegnazione>>(std::vector<EsitoAssegnazione>{
        Assegnato{"C:\\u\\fattura.pdf", "documenti/fatture", "è una fattura"},
        Assegnato{"C:\\u\\estraneo.pdf", "Documenti/Fatture", ""},
        Assegnato{"c:\\u\\x.bin", "Documenti/Fatture", ""},  // not the exact path
        DaLeggere{"C:\\u\\x.bin"}});
  };
  finto.contenuti = [](const Cartelle&, const std::vector<claude::FileConAnteprima>&) {
    return Esito<std::vector<AssegnazioneContenuto>>(std::vector<AssegnazioneContenuto>{
        {"C:\\u\\estraneo.pdf", "Altro", ""}, {"C:\\u\\x.bin", "Vari", "boh"}});
  };
  // Answers for paths outside the chunk are ignored, and so are answers for a path that differs
  // only in case. The content answer for the outside path is ignored as well.
  auto piano = componi_piano(finto, profilo, file, {"Documenti/Fatture"}, 0).value();
  // One content request holds the file the name phase asked to read, followed by the file no
  // answer mentioned.
  EXPECT_EQ(finto.path_contenuti, (std::vector<Cartelle>{{"C:\\u\\x.bin", "C:\\u\\omesso.doc"}}));
  // The name-phase destination stays as the model wrote it; the omitted file gets no move.
  EXPECT_EQ(piano.spostamenti,
            (std::vector<Spostamento>{{"C:\\u\\fattura.pdf", "documenti/fatture", "è una fattura"},
                                      {"C:\\u\\x.bin", "Vari", "boh"}}));
  // Only the content-phase folder "Vari" is appended after the given ones; the lower-case
  // name-phase destination adds no entry.
  EXPECT_EQ(piano.cartelle, (Cartelle{"Documenti/Fatture", "Vari"}));
}

// Content-phase destinations are trimmed, have '\' turned into '/', and are matched to known
// folders by a key that ignores case, accents and repeated spaces. A match takes the known
// folder's spelling: "FOTO" becomes "Foto", the first of the two entries with that key. Parent
// steps, empty names, hidden or system folders and overlong names are dropped.
TEST_F(CostruzionePianoTest, DestinazioniPerContenutoConfrontatePerChiave) {
  std::vector<std::pair<std::string, std::string>> scelte = {
      {"documenti\\Fatture ", "Documenti/Fatture"},
      {"FOTO", "Foto"},
      {" Clienti/Nuovo  Cliente/ ", "Clienti/Nuovo  Cliente"},
      {"../Windows", ""},
      {"Foto/../..", ""},
      {" / ", ""},
      // A new folder that the mover would refuse never enters the plan.
      {"Foto..2020", ""},
      {"Università\\Esami", "Università/Esami"},
      // The second chunk sees the folders the first one added.
      {"clienti/nuovo cliente", "Clienti/Nuovo  Cliente"},
      {"universita/esami", "Università/Esami"},
      {"Ordinati/.ssh", ""},
      {"Program Files/x", ""},
      {std::string(300, 'n'), ""},
  };
  std::vector<FileRecord> file;
  for (std::size_t i = 0; i < scelte.size(); ++i) {
    file.push_back(record("/s/c" + std::to_string(i) + ".txt"));
  }
  // Every name request fails, so all 13 files go to content in two requests of 8 and 5.
  finto.nomi = [](const Cartelle&, const std::vector<FileRecord>&) {
    return Esito<std::vector<EsitoAssegnazione>>(errore("x"));
  };
  finto.contenuti = [&](const Cartelle&, const std::vector<claude::FileConAnteprima>& blocco) {
    std::vector<AssegnazioneContenuto> r;
    for (const auto& f : blocco) {
      // The file's index is read from "c<i>.txt" and picks that file's scripted destination.
      r.push_back({f.file.path, scelte[std::stoul(f.file.name.substr(1))].first, "m"});
    }
    return Esito<std::vector<AssegnazioneContenuto>>(r);
  };
  auto piano =
      componi_piano(finto, profilo, file, {"Foto", "foto", "Documenti/Fatture"}, 0).value();
  std::vector<Spostamento> attesi;
  for (std::size_t i = 0; i < scelte.size(); ++i) {
    if (!scelte[i].second.empty()) attesi.push_back({file[i].path, scelte[i].second, "m"});
  }
  EXPECT_EQ(piano.spostamenti, attesi);
  EXPECT_EQ(piano.cartelle, (Cartelle{"Foto", "foto", "Documenti/Fatture", "Clienti/Nuovo  Cliente",
                                      "Università/Esami"}));
  // The second content request already offers the two folders that the first request created.
  EXPECT_EQ(finto.cartelle_contenuti[1], piano.cartelle);
}

// For each path the first usable answer wins. a.txt keeps "A", and its later "B" and read request
// are ignored. b.txt is read once. In content, the refused "../x" does not count, so "A" is taken
// and "B" is ignored.
TEST_F(CostruzionePianoTest, UnaVoceRipetutaNonPianificaDueVolte) {
  std::vector<FileRecord> file = {record("/s/a.txt"), record("/s/b.txt")};
  finto.nomi = [](const Cartelle&, const std::vector<FileRecord>&) {
    return Esito<std::vector<EsitoAssegnazione>>(std::vector<EsitoAssegnazione>{
        Assegnato{"/s/a.txt", "A", "1"}, Assegnato{"/s/a.txt", "B", "2"}, DaLeggere{"/s/a.txt"},
        DaLeggere{"/s/b.txt"}, DaLeggere{"/s/b.txt"}});
  };
  finto.contenuti = [](const Cartelle&, const std::vector<claude::FileConAnteprima>&) {
    return Esito<std::vector<AssegnazioneContenuto>>(std::vector<AssegnazioneContenuto>{
        {"/s/b.txt", "../x", "scartata"}, {"/s/b.txt", "A", "3"}, {"/s/b.txt", "B", "4"}});
  };
  auto piano = componi_piano(finto, profilo, file, {"A", "B"}, 0).value();
  EXPECT_EQ(finto.path_contenuti, (std::vector<Cartelle>{{"/s/b.txt"}}));
  EXPECT_EQ(piano.spostamenti,
            (std::vector<Spostamento>{{"/s/a.txt", "A", "1"}, {"/s/b.txt", "A", "3"}}));
}

// Nine files make content chunks of 8 and 1. The failed first chunk leaves its files unplanned,
// and with no folders given the answer may create "Nuova".
TEST_F(CostruzionePianoTest, RichiestaPerContenutoFallitaLasciaIFile) {
  auto file = numerati(9);
  int chiamata = 0;
  finto.contenuti = [&](const Cartelle&, const std::vector<claude::FileConAnteprima>& blocco) {
    if (chiamata++ == 0) return Esito<std::vector<AssegnazioneContenuto>>(errore("429"));
    return Esito<std::vector<AssegnazioneContenuto>>(
        std::vector<AssegnazioneContenuto>{{blocco[0].file.path, "Nuova", ""}});
  };
  auto piano = componi_piano(finto, profilo, file, {}, 0).value();
  EXPECT_EQ(piano.spostamenti, (std::vector<Spostamento>{{"/s/f8.txt", "Nuova", ""}}));
}

// When the design fails, the name request gets an empty folder list and the plan's folders come
// only from content answers.
TEST_F(CostruzionePianoTest, StrutturaFallitaCartelleDalContenuto) {
  finto.struttura = [](const claude::RiassuntoFile&) {
    return Esito<std::vector<std::string>>(errore("giù"));
  };
  finto.contenuti = [](const Cartelle&, const std::vector<claude::FileConAnteprima>& blocco) {
    return Esito<std::vector<AssegnazioneContenuto>>(
        std::vector<AssegnazioneContenuto>{{blocco[0].file.path, "Foto/2024", ""}});
  };
  auto piano = costruisci_piano(finto, profilo, numerati(1), 0).value();
  EXPECT_EQ(finto.cartelle_nomi, (std::vector<Cartelle>{{}}));
  EXPECT_EQ(piano.cartelle, Cartelle{"Foto/2024"});

  prova::AssistenteFinto disegna;
  disegna.struttura = [](const claude::RiassuntoFile&) {
    return Esito<std::vector<std::string>>(Cartelle{" Lavoro ", "Foto"});
  };
  // Designed folders are kept exactly as written, spaces included, and passed as-is to the name
  // request.
  EXPECT_EQ(costruisci_piano(disegna, profilo, numerati(2), 0)->cartelle,
            (Cartelle{" Lavoro ", "Foto"}));
  EXPECT_EQ(disegna.cartelle_nomi, (std::vector<Cartelle>{{" Lavoro ", "Foto"}}));

  // A designed folder that the mover would refuse is neither planned nor offered to the model.
  prova::AssistenteFinto ostile;
  ostile.struttura = [](const claude::RiassuntoFile&) {
    return Esito<std::vector<std::string>>(
        Cartelle{".ssh", "Lavoro", "AppData/Roaming", std::string("a\0b", 3), "Foto/.."});
  };
  // Of the designed folders, the hidden one, the system one, the one with an embedded NUL and the
  // one ending in ".." are filtered out.
  EXPECT_EQ(costruisci_piano(ostile, profilo, numerati(1), 0)->cartelle, Cartelle{"Lavoro"});
  EXPECT_EQ(ostile.cartelle_nomi, (std::vector<Cartelle>{{"Lavoro"}}));
}

TEST_F(CostruzionePianoTest, SenzaFile) {
  // With no files the design is still requested once, with an empty summary.
  auto piano = costruisci_piano(finto, profilo, {}, 3).value();
  EXPECT_EQ(finto.ordine, Cartelle{"S"});
  EXPECT_EQ(finto.riassunti, (std::vector<claude::RiassuntoFile>{{}}));
  EXPECT_TRUE(piano.spostamenti.empty());

  prova::AssistenteFinto nessuno;
  // With no files and given folders, no request at all is made, yet the folders and the creation
  // value are kept.
  auto composto = componi_piano(nessuno, profilo, {}, {"A", "B"}, 3).value();
  EXPECT_TRUE(nessuno.ordine.empty());
  EXPECT_EQ(composto.cartelle, (Cartelle{"A", "B"}));
  EXPECT_EQ(composto.creato, 3u);
}

// The plan fails only when not one request was answered, with the text of the last one made;
// so does placing files on a stored structure, which asks for no design.
TEST_F(CostruzionePianoTest, NessunaRispostaEUnErrore) {
  struct Caso {
    std::size_t file;
    bool struttura, nomi, contenuti;  // which requests are answered
    std::optional<std::string> errore, errore_composto;
  };
  // In the first case there are no files, so the design is the only and last request made;
  // componi_piano makes none and succeeds. In the last case the design is answered, but
  // componi_piano does not ask for it, so content is the last request made.
  const std::vector<Caso> casi = {
      {0, false, false, false, "struttura giù", std::nullopt},
      {2, false, false, false, "contenuto giù", "contenuto giù"},
      {2, false, true, false, std::nullopt, std::nullopt},
      {2, false, false, true, std::nullopt, std::nullopt},
      {2, true, false, false, std::nullopt, "contenuto giù"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(std::to_string(c.file) + " file, " + std::to_string(c.struttura) +
                 std::to_string(c.nomi) + std::to_string(c.contenuti));
    prova::AssistenteFinto modello;
    modello.struttura = [&](const claude::RiassuntoFile&) {
      if (!c.struttura) return Esito<Cartelle>(errore("struttura giù"));
      return Esito<Cartelle>(Cartelle{"Lavoro"});
    };
    modello.nomi = [&](const Cartelle&, const std::vector<FileRecord>& blocco) {
      if (!c.nomi) return Esito<std::vector<EsitoAssegnazione>>(errore("nomi giù"));
      return Esito<std::vector<EsitoAssegnazione>>(
          std::vector<EsitoAssegnazione>{Assegnato{blocco[0].path, "Lavoro", ""}});
    };
    modello.contenuti = [&](const Cartelle&, const std::vector<claude::FileConAnteprima>&) {
      if (!c.contenuti) return Esito<std::vector<AssegnazioneContenuto>>(errore("contenuto giù"));
      return Esito<std::vector<AssegnazioneContenuto>>(std::vector<AssegnazioneContenuto>{});
    };
    // ASSERT_FALSE returns only from this lambda, so a failing case still lets the next call and
    // case run.
    auto verifica = [](const Esito<PianoVelmasto>& piano, const std::optional<std::string>& e) {
      if (e) {
        ASSERT_FALSE(piano);
        EXPECT_EQ(piano.error(), *e);
      } else {
        EXPECT_TRUE(piano) << piano.error();
      }
    };
    verifica(costruisci_piano(modello, profilo, numerati(c.file), 0), c.errore);
    verifica(componi_piano(modello, profilo, numerati(c.file), {"Lavoro"}, 0), c.errore_composto);
  }
}

// The real client against a server that stops answering: three failed calls in a row, each of
// three exchanges, and the model is asked nothing more; one answered call starts the count again.
TEST_F(CostruzionePianoTest, TreChiamateFalliteDiFilaFermanoLeRichieste) {
  // The design, one name request, six content requests.
  const auto file = numerati(41);
  const auto tutti = paths(file);
  struct Caso {
    const char* nome;
    prova::ServizioGiu servizio;
    std::size_t scambi;
    std::string errore;    // the beginning of the error text; empty for a plan
    std::size_t spostati;  // the plan moves the first files, in order
  };
  // A failed call costs three exchanges. With no answer at all: design 3 + names 3 + first content
  // 3 = 9, three failures in a row, so it stops. For "risponde dopo sei": 6 failed exchanges, then
  // the 6 content calls are all answered, giving 12. For "ricade dopo una": 6 + 1 + 3 × 3 = 16,
  // and 8 files move.
  const std::vector<Caso> casi = {
      {"senza risposta", prova::mai_risposta, 9, "errore di rete: ", 0},
      {"503", prova::sempre_occupato, 9, "HTTP 503 Service Unavailable: giù", 0},
      // The design and the name request fail, every content request is answered.
      {"risponde dopo sei", prova::risponde_dopo_sei, 12, "", 41},
      // The first content request is answered, the next three fail, the last two are not sent.
      {"ricade dopo una", prova::ricade_dopo_una, 16, "", 8},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    claude::Scenario s(c.servizio(prova::tutti_per_contenuto(tutti, "Documenti")));
    auto piano = costruisci_piano(s.cliente, profilo, file, 0);
    EXPECT_EQ(s.server.ricevute().size(), c.scambi);
    if (!c.errore.empty()) {
      ASSERT_FALSE(piano);
      EXPECT_TRUE(piano.error().starts_with(c.errore)) << piano.error();
      continue;
    }
    ASSERT_TRUE(piano) << piano.error();
    Cartelle spostati;
    for (const auto& m : piano->spostamenti) spostati.push_back(m.origine);
    EXPECT_EQ(spostati, Cartelle(tutti.begin(), tutti.begin() + c.spostati));
  }
}

// Extensions are sorted by count, highest first. Folders are the distinct names of each file's
// parent, sorted by bytes; "D:" comes from the Windows path and "solo.txt" has no folder.
TEST(RiassuntoFile, OrdiniETagli) {
  std::vector<FileRecord> file;
  for (auto p : {"/a/1.pdf", "/a/2.pdf", "/a/3.pdf", "/b/1.docx", "/b/2.docx", "/b/3.docx",
                 "/c/1.jpg", "D:\\radice.pdf", "solo.txt"}) {
    file.push_back(record(p));
  }
  auto r = riassumi_file(file);
  EXPECT_EQ(r.estensioni, (std::vector<std::pair<std::string, std::uint64_t>>{
                              {"pdf", 4}, {"docx", 3}, {"jpg", 1}, {"txt", 1}}));
  EXPECT_EQ(r.cartelle, (Cartelle{"D:", "a", "b", "c"}));
  EXPECT_EQ(r.nomi.size(), 9u);
  EXPECT_EQ(r.totale, 9u);

  // Equal counts in byte order of the extension; every extension is kept.
  file.clear();
  for (int i = 0; i < 3; ++i) {
    for (auto ext : {"pdf", "docx"}) file.push_back(record("/x/" + std::to_string(i) + "." + ext));
  }
  file.push_back(record("/x/z.jpg"));
  // This adds 25 one-file extensions, "ax" to "yx". Among the count-1 entries byte order places
  // "jpg" before "jx", and "yx" last, at index 27 of 28.
  for (int i = 0; i < 25; ++i) file.push_back(record("/x/n." + std::string(1, 'a' + i) + "x"));
  r = riassumi_file(file);
  ASSERT_EQ(r.estensioni.size(), 28u);
  EXPECT_EQ(r.estensioni[0], (std::pair<std::string, std::uint64_t>{"docx", 3}));
  EXPECT_EQ(r.estensioni[1], (std::pair<std::string, std::uint64_t>{"pdf", 3}));
  EXPECT_EQ(r.estensioni[2], (std::pair<std::string, std::uint64_t>{"ax", 1}));
  EXPECT_EQ(r.estensioni[27], (std::pair<std::string, std::uint64_t>{"yx", 1}));
}

// There are 60 distinct folder names, cut to the first 50 in byte order: the 30 "Dir" names, then
// dir100 to dir119. Names keep input order and are cut at 80; the 80th is the second file of i =
// 26, g126.txt. totale still counts all 90 files.
TEST(RiassuntoFile, CinquantaCartelleEOttantaNomi) {
  std::vector<FileRecord> file;
  for (int i = 0; i < 30; ++i) {
    std::string n = std::to_string(100 + i);
    file.push_back(record("/r/dir" + n + "/f" + n + ".txt"));
    file.push_back(record("\\\\srv\\Dir" + n + "\\g" + n + ".txt"));
    file.push_back(record("/r/dir" + n + "/h" + n + ".txt"));
  }
  auto r = riassumi_file(file);
  ASSERT_EQ(r.cartelle.size(), 50u);
  // Upper-case letters come first in byte order.
  EXPECT_EQ(r.cartelle.front(), "Dir100");
  EXPECT_EQ(r.cartelle[29], "Dir129");
  EXPECT_EQ(r.cartelle[30], "dir100");
  EXPECT_EQ(r.cartelle.back(), "dir119");
  ASSERT_EQ(r.nomi.size(), 80u);
  EXPECT_EQ(r.nomi.front(), "f100.txt");
  EXPECT_EQ(r.nomi.back(), "g126.txt");
  EXPECT_EQ(r.totale, 90u);
}

// Each file gets one entry, in input order. The text preview is trimmed, and a missing file still
// gets an entry, with no preview.
TEST(PreparaAnteprime, UnaPerFileInOrdine) {
  prova::CartellaProva t;
  auto testo = t.scrivi("nota.txt", "  ciao mondo \n");
  std::vector<FileRecord> file = {record(testo.string()), record((t / "manca.txt").string())};
  auto coppie = prepara_anteprime(file);
  ASSERT_EQ(coppie.size(), 2u);
  EXPECT_EQ(coppie[0].file, file[0]);
  ASSERT_TRUE(coppie[0].anteprima);
  EXPECT_EQ(std::get<contenuto::Testo>(*coppie[0].anteprima).testo, "ciao mondo");
  EXPECT_FALSE(coppie[1].anteprima);
}

}  // namespace
}  // namespace velmasta::organizer
