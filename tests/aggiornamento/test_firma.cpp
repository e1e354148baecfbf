/*
 * Tests signature checking for updates: public key parsing, verification of the prehashed and
 * legacy kinds, and matching of the trusted comment against the expected release. A helper decodes
 * a signature, edits its text and encodes it again, so single parts can be damaged while the rest
 * stays genuine. Each failure kind is told apart by its own message.
 */
#include <gtest/gtest.h>

#include "aggiornamento/firma.hpp"
#include "chiavi_prova.hpp"

namespace velmasta::aggiornamento {
namespace {

using prova::in_base64;
using namespace std::string_literals;

// The release text the tests sign with and verify against.
constexpr std::string_view RILASCIO = "velmasta 1.0.7 linux-x86_64";

struct Firme : ::testing::Test {
  prova::CartellaProva cartella;
  prova::ChiaviProva chiavi{cartella, "prova"};
  // The trailing high byte keeps the content from being read as text.
  std::filesystem::path file = cartella.scrivi("programma", "\177ELF nuovo\0\377"s);

  // Reads the test key in the same form the updater takes it, and assumes parsing succeeds.
  ChiavePubblica chiave() const { return *leggi_chiave_pubblica(chiavi.pubblica_base64()); }
};

TEST_F(Firme, PrehashedAndLegacySignaturesHold) {
  for (bool legacy : {false, true}) {
    // Both signature kinds over the same file and comment must verify.
    EXPECT_TRUE(verifica_firma(prova::leggi(file), chiavi.firma(file, RILASCIO, legacy), chiave(),
                               RILASCIO))
        << "legacy " << legacy;
  }
}

TEST_F(Firme, AChangedFileFails) {
  for (bool legacy : {false, true}) {
    const auto firma = chiavi.firma(file, RILASCIO, legacy);
    std::string contenuto = prova::leggi(file);
    // Flipping the lowest bit of the last byte changes the content but not its length.
    contenuto.back() ^= 1;
    auto r = verifica_firma(contenuto, firma, chiave(), RILASCIO);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "firma dell'aggiornamento non valida");
  }
}

TEST_F(Firme, ASignatureByAnotherKeyFails) {
  prova::ChiaviProva altre(cartella, "altra");
  // A genuine signature by another key is reported as such, not as a damaged one.
  auto r = verifica_firma(prova::leggi(file), altre.firma(file, RILASCIO), chiave(), RILASCIO);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "firma dell'aggiornamento fatta con un'altra chiave");
}

// Decodes the signature file, lets `cambia` edit its text and encodes it again.
std::string ritocca(const std::string& firma, const std::function<void(std::string&)>& cambia) {
  // Base64 decoding always yields fewer bytes than it reads, so a buffer of the encoded size is
  // enough; the size is then cut to the `n` actually written.
  std::string testo(firma.size(), '\0');
  std::size_t n = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(testo.data()), testo.size(), firma.data(),
                    firma.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL);
  testo.resize(n);
  cambia(testo);
  return in_base64(testo);
}

TEST_F(Firme, ATrustedCommentChangedAfterSigningFails) {
  const auto firma = ritocca(chiavi.firma(file, RILASCIO), [](std::string& t) {
    // The searched text is 18 characters long, a newline plus "trusted comment: ", so `i` lands on
    // the first character of the comment itself.
    auto i = t.find("\ntrusted comment: ") + 18;
    // The comment becomes "xvelmasta …", so its global signature no longer matches; this must be
    // reported as a bad trusted comment, not as another release.
    t.insert(i, "x");
  });
  auto r = verifica_firma(prova::leggi(file), firma, chiave(), RILASCIO);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "commento fidato della firma non valido");
}

TEST_F(Firme, MissingOrMalformedSignaturesAreRefused) {
  const auto buona = chiavi.firma(file, RILASCIO);
  // Each case must give the same "unreadable" error: empty, not base64, a comment with nothing
  // after it, a missing trusted part, an unknown algorithm, and a cut-short signature line.
  const std::string casi[] = {
      "",
      "non base64 !",
      in_base64("untrusted comment: x\n"),
      // No trusted comment and its signature.
      ritocca(buona, [](std::string& t) { t.resize(t.find("trusted comment: ", t.find('\n'))); }),
      // An unknown algorithm.
      ritocca(buona,
              [](std::string& t) {
                // `i` is the start of the second line, the base64 signature line.
                auto i = t.find('\n') + 1;
                // Three bytes encode to exactly four base64 characters, so this swaps the line's
                // first three decoded bytes without shifting the rest.
                t.replace(i, 4, in_base64("Xx\x01").substr(0, 4));
              }),
      // The signature line cut short.
      ritocca(buona,
              [](std::string& t) {
                auto i = t.find('\n') + 1;
                // Removing eight base64 characters drops six decoded bytes from the signature
                // line.
                t.erase(i, 8);
              }),
  };
  for (const auto& firma : casi) {
    auto r = verifica_firma(prova::leggi(file), firma, chiave(), RILASCIO);
    ASSERT_FALSE(r) << firma;
    EXPECT_EQ(r.error(), "firma dell'aggiornamento illeggibile") << firma;
  }
}

TEST_F(Firme, AGenuineSignatureOfAnotherReleaseFails) {
  // The comparison is exact: another version or platform, a missing platform, a trailing space,
  // another case, and a longer version that starts with the right one are all refused.
  const std::string altri[] = {"velmasta 1.0.6 linux-x86_64",
                               "velmasta 1.0.7 linux-aarch64",
                               "velmasta 1.0.7",
                               "velmasta 1.0.7 linux-x86_64 ",
                               "Velmasta 1.0.7 linux-x86_64",
                               "velmasta 1.0.70 linux-x86_64"};
  for (const auto& commento : altri) {
    auto r = verifica_firma(prova::leggi(file), chiavi.firma(file, commento), chiave(), RILASCIO);
    ASSERT_FALSE(r) << commento;
    // The message quotes the signed comment, so the failure names the release that was actually
    // signed.
    EXPECT_EQ(r.error(), "firma di un altro rilascio: «" + commento + "»");
  }
}

TEST(CommentoDiRilascio, NamesTheProgramTheVersionAndThePlatform) {
  // Prerelease versions go into the comment unchanged.
  EXPECT_EQ(commento_di_rilascio("1.0.7", "linux-x86_64"), RILASCIO);
  EXPECT_EQ(commento_di_rilascio("2.0.0-rc.1", "linux-aarch64"),
            "velmasta 2.0.0-rc.1 linux-aarch64");
}

TEST(ChiavePubblica, OnlyAMinisignPublicKeyFileIsRead) {
  prova::CartellaProva cartella;
  prova::ChiaviProva chiavi(cartella, "k");
  EXPECT_TRUE(leggi_chiave_pubblica(chiavi.pubblica_base64()));
  const std::string file = prova::leggi(cartella / "k.pub");
  // Everything after the file's first line, which holds the key.
  const std::string chiave_grezza = file.substr(file.find('\n') + 1);
  // The empty text, a truncated text, the key line alone in base64, and a key file whose key line
  // lacks its first four characters must all be refused.
  for (const std::string& testo : {std::string(), std::string("RWQ"), in_base64(chiave_grezza),
                                   in_base64("untrusted comment: x\n" + chiave_grezza.substr(4))}) {
    auto r = leggi_chiave_pubblica(testo);
    ASSERT_FALSE(r) << testo;
    EXPECT_EQ(r.error(), "chiave pubblica degli aggiornamenti illeggibile");
  }
}

}  // namespace
}  // namespace velmasta::aggiornamento
