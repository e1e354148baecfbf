/*
 * Tests the updater end to end against local stub servers: a check reads the manifest and hands
 * back a numbered description, and download and install then work by that number. A fixture writes
 * an old program file with known permissions and a newer build, and signs the build with a test
 * key. The tests check that a good signature replaces the program and keeps its mode. They also
 * check that each failure in signature, release comment, transfer, size, stall or rename leaves
 * the program folder exactly as it was. Leftover downloads beside the program are swept by exact
 * name, type and owner only.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "aggiornamento/aggiornatore.hpp"
#include "aggiornamento/installazione.hpp"
#include "chiavi_prova.hpp"
#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "support/server_stub.hpp"

namespace velmasta::aggiornamento {
namespace {

namespace stdfs = std::filesystem;
using prova::risposta_http;
using prova::ServerStub;
using namespace std::string_literals;
using namespace std::chrono_literals;

// The trusted comment the updater expects for version 1.0.7 on linux-x86_64, so a signature made
// with it is accepted for a manifest offering 1.0.7.
constexpr std::string_view RILASCIO = "velmasta 1.0.7 linux-x86_64";
// The limit on a pause of the transfer for the cases that stall; every other case keeps the
// program's own, which a loaded machine never reaches.
constexpr auto FERMO = 300ms;

// Builds a manifest offering `versione` with a single linux-x86_64 entry whose url and signature
// are given, so each test can point the entry at its own file stub and signature.
std::string manifesto(std::string_view versione, const std::string& url, const std::string& firma) {
  return R"({"version": ")" + std::string(versione) +
         R"(", "notes": "Novità", "pub_date": "2025-05-01T10:00:00Z", "platforms": {"linux-x86_64": {"url": ")" +
         url + R"(", "signature": ")" + firma + R"("}}})";
}

struct Aggiornamenti : ::testing::Test {
  // Declared before every member that writes into it, so the folder exists before `chiavi`,
  // `programma` and `build_nuova` are initialised in declaration order.
  prova::CartellaProva cartella;
  prova::ChiaviProva chiavi{cartella, "prova"};
  const std::string vecchio = "\177ELF 1.0.6\0"s;
  // The 100,000-byte tail makes the download span many reads, and byte 5000 lies inside the body
  // that the damaged case flips.
  const std::string nuovo = "\177ELF 1.0.7\0\376"s + std::string(100'000, 'n');
  const stdfs::path programma = cartella.scrivi("bin/velmasta", vecchio);
  // The new build is written outside bin so it can be signed without adding an entry to the
  // program's folder.
  const stdfs::path build_nuova = cartella.scrivi("fonte/velmasta", nuovo);
  // owner_all plus group read and exec plus others exec gives mode 0751, which is not the default
  // a freshly written file gets, so an install that kept its own mode would show.
  const stdfs::perms permessi = stdfs::perms::owner_all | stdfs::perms::group_read |
                                stdfs::perms::group_exec | stdfs::perms::others_exec;

  // Applied once per test after the fixture writes the file, so every comparison against
  // `permessi` starts from 0751.
  void SetUp() override { stdfs::permissions(programma, permessi); }

  ImpostazioniAggiornatore impostazioni(const std::string& endpoint) const {
    ImpostazioniAggiornatore i;
    i.endpoint = endpoint;
    i.chiave_pubblica = chiavi.pubblica_base64();
    i.versione_attuale = "1.0.6";
    i.programma = programma;
    i.piattaforma = "linux-x86_64";
    // Lets the updater use the stubs' plain http on 127.0.0.1.
    i.http_locale = true;
    // 4 << 20 is 4194304 bytes, the number the endless-body case expects in its error.
    i.massimo_aggiornamento = 4 << 20;
    return i;
  }

  // The program's folder holds the program file alone.
  void programma_intatto() const {
    EXPECT_EQ(prova::leggi(programma), vecchio);
    EXPECT_EQ(stdfs::status(programma).permissions(), permessi);
    EXPECT_EQ(voci_della_cartella(), std::vector<std::string>{"velmasta"});
  }

  // Directory order is unspecified, so callers compare against a single name, a count, or a sorted
  // list.
  std::vector<std::string> voci_della_cartella() const {
    std::vector<std::string> nomi;
    for (const auto& e : stdfs::directory_iterator(programma.parent_path())) {
      nomi.push_back(e.path().filename());
    }
    return nomi;
  }
};

TEST_F(Aggiornamenti, NoNewerVersionAnswersNull) {
  // An equal version and an older one must both give a null description rather than an error.
  for (const char* versione : {"1.0.6", "1.0.5"}) {
    ServerStub server({prova::risposta_json(manifesto(versione, "https://h/v", "Zg=="))});
    auto r = Aggiornatore(impostazioni(server.url("/latest.json"))).controlla();
    // Checking the result first keeps `is_null` from running on an error.
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null()) << versione;
  }
}

TEST_F(Aggiornamenti, ANewerVersionIsDescribedWithAHandle) {
  const auto testo = manifesto("1.0.7", "https://h/v", "Zg==");
  ServerStub server({prova::risposta_json(testo)});
  Aggiornatore aggiornatore(impostazioni(server.url("/latest.json")));
  auto r = aggiornatore.controlla();
  ASSERT_TRUE(r) << r.error();
  // The description carries handle 1, the running version, the offered version, its date and
  // notes, and the manifest re-serialised compactly as it was received.
  EXPECT_EQ(
      json::scrivi_compatto(*r),
      R"({"risorsa":1,"versione_attuale":"1.0.6","version":"1.0.7","data":"2025-05-01T10:00:00Z","note":"Novità","manifesto":)" +
          json::scrivi_compatto(*json::analizza(testo)) + "}");
  // A second check gives a handle of its own.
  auto s = aggiornatore.controlla();
  ASSERT_TRUE(s) << s.error();
  // Each check takes the next handle, so the second one is 2 even though the manifest is the same.
  EXPECT_EQ((*s)["risorsa"], 2);
}

TEST_F(Aggiornamenti, ADamagedManifestOrAnUnreachableEndpointIsAnError) {
  // The manifest is cut off before its closing brace, so the JSON itself cannot be parsed.
  ServerStub server({prova::risposta_json(R"({"version": "1.0.7")")});
  EXPECT_FALSE(Aggiornatore(impostazioni(server.url("/latest.json"))).controlla());
  // A port with nothing listening makes the check fail at connect time rather than on a reply.
  EXPECT_FALSE(Aggiornatore(impostazioni("http://127.0.0.1:" +
                                         std::to_string(prova::porta_chiusa()) + "/latest.json"))
                   .controlla());
}

TEST_F(Aggiornamenti, AGoodSignatureInstallsTheUpdateWithTheProgramsPermissions) {
  // Both the prehashed and the legacy signature kinds must install.
  for (bool legacy : {false, true}) {
    // Restores the old program, since the previous iteration replaced it.
    cartella.scrivi("bin/velmasta", vecchio);
    ServerStub file({risposta_http(200, "OK", nuovo)});
    ServerStub server({prova::risposta_json(manifesto(
        "1.0.7", file.url("/velmasta-1.0.7"), chiavi.firma(build_nuova, RILASCIO, legacy)))});
    Aggiornatore aggiornatore(impostazioni(server.url("/latest.json")));
    auto descrizione = aggiornatore.controlla();
    ASSERT_TRUE(descrizione && !descrizione->is_null());
    // Downloads and installs by the handle the check returned, not by a fixed number.
    auto r = aggiornatore.scarica_e_installa((*descrizione)["risorsa"].get<std::uint32_t>());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(prova::leggi(programma), nuovo) << "legacy " << legacy;
    // The replacement keeps mode 0751, and no temporary file is left beside it.
    EXPECT_EQ(stdfs::status(programma).permissions(), permessi);
    EXPECT_EQ(voci_della_cartella(), std::vector<std::string>{"velmasta"});
  }
}

// A chunked body that goes on far beyond every limit here (32 MiB) without ever ending.
prova::RispostaStub senza_fine(const std::string& testa) {
  // Chunk size 10000 in hex is 65536 bytes; sent 512 times by the stub it comes to 33,554,432
  // bytes, or 32 MiB, with no terminating chunk.
  const std::string pezzo = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  return {{prova::PassoStub{testa + "Transfer-Encoding: chunked\r\n\r\n"},
           prova::PassoStub{pezzo, 0ms, 512}}};
}

TEST_F(Aggiornamenti, EveryFailureLeavesTheProgramFileAsItWas) {
  // A second key pair, so its signatures are genuine but not made by the key the updater trusts.
  prova::ChiaviProva altre(cartella, "altra");
  const auto firma = chiavi.firma(build_nuova, RILASCIO);
  // An older build with its own genuine signature.
  const auto build_vecchia = cartella.scrivi("fonte/velmasta-1.0.5", "\177ELF 1.0.5\0"s);
  // A genuine signature from the trusted key whose trusted comment names release 1.0.5.
  const auto firma_vecchia = chiavi.firma(build_vecchia, "velmasta 1.0.5 linux-x86_64");
  std::string danneggiato = nuovo;
  // Flips a single bit of byte 5000 so the size stays the same and only the signature check can
  // notice.
  danneggiato[5000] ^= 0x20;
  // Promises the full length but sends half the body before the connection closes.
  const std::string corpo_a_meta =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(nuovo.size()) +
      "\r\nConnection: close\r\n\r\n" + nuovo.substr(0, nuovo.size() / 2);
  // Each case is one way a check or an install can fail; `errore` is matched as a prefix, so an
  // empty one only requires a failure.
  struct Caso {
    const char* nome;
    std::string versione;
    std::string firma;
    prova::RispostaStub file;
    std::string errore;
    // Answers the manifest in place of the one that offers the file.
    std::optional<prova::RispostaStub> manifesto = std::nullopt;
    bool fermo = false;  // the answer stalls
  };
  // The comment cases show that the expected trusted comment is built from the manifest's version
  // and this platform: a real 1.0.7 signature under a 1.0.8 offer fails, and so does a 1.0.5
  // signature under a 9.9.9 offer. An endless download body stops at the 4194304-byte update cap.
  // A redirect or error body stops at the smaller 1048576-byte cap.
  const Caso casi[] = {
      {"firma di un'altra chiave", "1.0.7", altre.firma(build_nuova, RILASCIO),
       risposta_http(200, "OK", nuovo), "firma dell'aggiornamento fatta con un'altra chiave"},
      {"file danneggiato", "1.0.7", firma, risposta_http(200, "OK", danneggiato),
       "firma dell'aggiornamento non valida"},
      {"firma mancante", "1.0.7", "", risposta_http(200, "OK", nuovo),
       "firma dell'aggiornamento illeggibile"},
      {"build vecchia offerta come nuova", "9.9.9", firma_vecchia,
       risposta_http(200, "OK", prova::leggi(build_vecchia)),
       "firma di un altro rilascio: «velmasta 1.0.5 linux-x86_64»"},
      {"rilascio vero offerto come uno più nuovo", "1.0.8", firma, risposta_http(200, "OK", nuovo),
       "firma di un altro rilascio: «velmasta 1.0.7 linux-x86_64»"},
      {"commento di un'altra versione", "1.0.7",
       chiavi.firma(build_nuova, "velmasta 1.0.8 linux-x86_64"), risposta_http(200, "OK", nuovo),
       "firma di un altro rilascio: «velmasta 1.0.8 linux-x86_64»"},
      {"commento di un'altra piattaforma", "1.0.7",
       chiavi.firma(build_nuova, "velmasta 1.0.7 linux-aarch64"), risposta_http(200, "OK", nuovo),
       "firma di un altro rilascio: «velmasta 1.0.7 linux-aarch64»"},
      {"interrotto a metà", "1.0.7", firma, {{{corpo_a_meta}}}, ""},
      {"risposta 404", "1.0.7", firma, risposta_http(404, "Not Found", "no"), "risposta HTTP 404"},
      {"corpo senza fine", "1.0.7", firma, senza_fine("HTTP/1.1 200 OK\r\n"),
       "risposta più grande di 4194304 byte"},
      {"rinvio senza fine", "1.0.7", firma,
       senza_fine("HTTP/1.1 302 Found\r\nLocation: /velmasta\r\n"),
       "risposta più grande di 1048576 byte"},
      {"scaricamento fermo", "1.0.7", firma, prova::RispostaStub{{{corpo_a_meta, 60s}}},
       "nessun byte ricevuto per 300 ms", std::nullopt, true},
      {"manifesto 500 senza fine", "1.0.7", firma, risposta_http(200, "OK", nuovo),
       "risposta più grande di 1048576 byte", senza_fine("HTTP/1.1 500 Internal Server Error\r\n")},
      {"manifesto fermo", "1.0.7", firma, risposta_http(200, "OK", nuovo),
       "nessun byte ricevuto per 300 ms", prova::RispostaStub{{{"HTTP/1.1 200 OK\r\n", 60s}}},
       true},
  };
  // Each case gets fresh stubs and a fresh updater, so its handle is always 1.
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    ServerStub file({c.file});
    // When a case supplies its own manifest answer, the file stub is never contacted.
    ServerStub server({c.manifesto.value_or(
        prova::risposta_json(manifesto(c.versione, file.url("/velmasta"), c.firma)))});
    auto i = impostazioni(server.url("/latest.json"));
    // Only the stalling cases shorten the pause limit to FERMO; their stubs hold 60 s, far beyond
    // 300 ms.
    if (c.fermo) i.attesa_massima = FERMO;
    Aggiornatore aggiornatore(i);
    auto descrizione = aggiornatore.controlla();
    std::string fallito;
    // A broken manifest must fail the check itself, before any handle exists.
    if (c.manifesto) {
      ASSERT_FALSE(descrizione);
      fallito = descrizione.error();
    } else {
      ASSERT_TRUE(descrizione && !descrizione->is_null());
      // Handle 1 is the one returned by the single check above.
      auto r = aggiornatore.scarica_e_installa(1);
      ASSERT_FALSE(r);
      fallito = r.error();
    }
    EXPECT_TRUE(fallito.starts_with(c.errore)) << fallito;
    // Runs after every case, including the stalled and endless ones, to prove that no partial file
    // was left in bin.
    programma_intatto();
  }
}

// Shows that download and install are separate steps keyed by handle, and that releasing a handle
// deletes its download.
TEST_F(Aggiornamenti, DownloadAndInstallGoByTheHandle) {
  ServerStub file({risposta_http(200, "OK", nuovo)});
  ServerStub server({prova::risposta_json(
      manifesto("1.0.7", file.url("/velmasta-1.0.7"), chiavi.firma(build_nuova, RILASCIO)))});
  Aggiornatore aggiornatore(impostazioni(server.url("/latest.json")));
  ASSERT_TRUE(aggiornatore.controlla());
  ASSERT_TRUE(aggiornatore.controlla());

  // Installing before downloading is refused, with the program untouched.
  auto prima = aggiornatore.installa(1);
  ASSERT_FALSE(prima);
  EXPECT_EQ(prima.error(), "aggiornamento non scaricato");
  // Handles 1 and 2 exist after two checks; 3 was never given out.
  EXPECT_EQ(aggiornatore.scarica(3).error(), "aggiornamento sconosciuto: 3");

  // A verified download waits beside the program until it is installed or released.
  ASSERT_TRUE(aggiornatore.scarica(1));
  ASSERT_TRUE(aggiornatore.scarica(2));
  EXPECT_EQ(voci_della_cartella().size(), 3u);
  // Releasing handle 2 deletes its download and forgets the handle, so installing by it afterwards
  // reports it as unknown.
  ASSERT_TRUE(aggiornatore.chiudi(2));
  EXPECT_EQ(voci_della_cartella().size(), 2u);
  EXPECT_EQ(aggiornatore.installa(2).error(), "aggiornamento sconosciuto: 2");
  EXPECT_EQ(prova::leggi(programma), vecchio);

  // Installing handle 1 consumes its download, leaving the program as the folder's only entry.
  ASSERT_TRUE(aggiornatore.installa(1));
  EXPECT_EQ(prova::leggi(programma), nuovo);
  EXPECT_EQ(voci_della_cartella(), std::vector<std::string>{"velmasta"});
}

TEST_F(Aggiornamenti, AFailedRenameRemovesTheDownload) {
  ServerStub file({risposta_http(200, "OK", nuovo)});
  ServerStub server({prova::risposta_json(
      manifesto("1.0.7", file.url("/velmasta-1.0.7"), chiavi.firma(build_nuova, RILASCIO)))});
  fs::OperazioniFinte finte;
  // Only the final rename fails, with EXDEV, after a verified download already exists beside the
  // program.
  finte.fallisci(fs::Chiamata::RinominaSemplice, EXDEV);
  auto i = impostazioni(server.url("/latest.json"));
  i.operazioni = &finte;
  Aggiornatore aggiornatore(i);
  ASSERT_TRUE(aggiornatore.controlla());
  auto r = aggiornatore.scarica_e_installa(1);
  ASSERT_FALSE(r);
  // The error names the program path and the system text for EXDEV.
  EXPECT_EQ(r.error(),
            "impossibile sostituire " + programma.native() + ": " + fs::errore_os(EXDEV));
  // The download written before the rename must be gone, and the program must be intact.
  programma_intatto();
}

TEST_F(Aggiornamenti, DownloadsLeftBesideTheProgramAreRemovedAndNothingElse) {
  const auto bin = programma.parent_path();
  // Two names of the exact form: the program name, `.aggiornamento-`, and eight lowercase hex
  // digits.
  for (const char* nome : {"velmasta.aggiornamento-0123abcd", "velmasta.aggiornamento-ffffffff"}) {
    cartella.scrivi("bin/"s + nome, "scaricato a metà");
  }
  // Other names, and entries of the name that are not regular files: a link to a user's file
  // and a folder.
  std::vector<std::string> restano = {"velmasta",
                                      "velmasta.aggiornamento-0123ABCD",
                                      "velmasta.aggiornamento-0123abc",
                                      "velmasta.aggiornamento-0123abcde",
                                      "velmasta.aggiornamento-0123abcd.txt",
                                      "velmasta.aggiornamento-",
                                      "altro.aggiornamento-0123abcd",
                                      "velmasta.aggiornamento-1111111x"};
  // Near misses that must survive: uppercase hex, seven or nine digits, a suffix, no digits,
  // another prefix and a non-hex digit.
  for (const auto& nome : restano) {
    if (nome != "velmasta") cartella.scrivi("bin/" + nome, "dell'utente");
  }
  const auto tesi = cartella.scrivi("documenti/tesi.odt", "tesi");
  // A symlink with a matching name must be left alone, and its target must not be touched.
  stdfs::create_symlink(tesi, bin / "velmasta.aggiornamento-11111111");
  // A folder with a matching name, holding a file, must also be kept.
  cartella.scrivi("bin/velmasta.aggiornamento-22222222/dentro", "dentro");
  restano.insert(restano.end(),
                 {"velmasta.aggiornamento-11111111", "velmasta.aggiornamento-22222222"});

  // Only the two regular files of the exact form are removed, and the count returned says so.
  EXPECT_EQ(rimuovi_scaricamenti_rimasti(programma, fs::operazioni_di_sistema()), 2u);
  auto nomi = voci_della_cartella();
  std::sort(nomi.begin(), nomi.end());
  std::sort(restano.begin(), restano.end());
  EXPECT_EQ(nomi, restano);
  // The link's target keeps its content, so the sweep did not follow the link.
  EXPECT_EQ(prova::leggi(tesi), "tesi");
  EXPECT_EQ(prova::leggi(bin / "velmasta.aggiornamento-22222222/dentro"), "dentro");
  EXPECT_EQ(prova::leggi(programma), vecchio);
}

TEST_F(Aggiornamenti, AnotherUsersDownloadIsLeftAlone) {
  // Changing a file's owner needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const auto suo = cartella.scrivi("bin/velmasta.aggiornamento-0123abcd", "di un altro utente");
  ASSERT_EQ(::chown(suo.c_str(), 65534, 65534), 0);
  // A matching download owned by someone else is not counted or removed.
  EXPECT_EQ(rimuovi_scaricamenti_rimasti(programma, fs::operazioni_di_sistema()), 0u);
  EXPECT_EQ(prova::leggi(suo), "di un altro utente");
}

}  // namespace
}  // namespace velmasta::aggiornamento
