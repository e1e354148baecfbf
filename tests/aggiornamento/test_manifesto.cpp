/*
 * Tests reading the update manifest: whether it offers a newer version for this platform, what the
 * offer carries, and which malformed texts are errors. A missing entry for this platform or a
 * version that is not newer gives an empty result, not an error.
 */
#include <gtest/gtest.h>

#include "aggiornamento/manifesto.hpp"

namespace velmasta::aggiornamento {
namespace {

// Builds a manifest with a fixed date and notes; `piattaforme` is inserted as raw JSON so cases
// can break it.
std::string manifesto(std::string_view versione, std::string_view piattaforme) {
  return R"({"version": ")" + std::string(versione) +
         R"(", "notes": "Correzioni", "pub_date": "2025-05-01T10:00:00Z", "platforms": )" +
         std::string(piattaforme) + "}";
}

// A single valid linux-x86_64 entry.
constexpr std::string_view VOCE =
    R"({"linux-x86_64": {"url": "https://example.invalid/v", "signature": "Zmlyb=="}})";

TEST(Manifesto, OnlyANewerVersionForThisPlatformIsAnUpdate) {
  struct Caso {
    std::string testo;
    bool aggiornamento;
  };
  // Prereleases of a higher version count as newer; build metadata does not make 1.0.6 newer, and
  // a 1.0.6 prerelease ranks below 1.0.6.
  const Caso casi[] = {
      {manifesto("1.0.7", VOCE), true},
      {manifesto("1.1.0-rc.1", VOCE), true},
      {manifesto("1.0.6", VOCE), false},
      {manifesto("1.0.6+rebuild", VOCE), false},
      {manifesto("1.0.5", VOCE), false},
      {manifesto("1.0.6-rc.9", VOCE), false},
      {manifesto("2.0.0", R"({"windows-x86_64": {"url": "https://x/v", "signature": "Zg=="}})"),
       false},
      {manifesto("2.0.0", "{}"), false},
  };
  for (const auto& c : casi) {
    // Every case parses, so the result must be a value, and `has_value` says whether an update is
    // offered.
    auto r = aggiornamento_offerto(c.testo, "1.0.6", "linux-x86_64");
    ASSERT_TRUE(r) << c.testo << ": " << r.error();
    EXPECT_EQ(r->has_value(), c.aggiornamento) << c.testo;
  }
}

TEST(Manifesto, TheUpdateCarriesItsEntryAndTheManifestAsReceived) {
  // Keys in an unusual order, an unknown key in the entry, an unknown top-level field, and no date
  // or notes.
  const std::string testo =
      R"({"platforms": {"linux-x86_64": {"signature": "Zmlyb==", "url": "https://h/v", "extra": 1}}, "version": "1.0.7", "futuro": [1]})";
  auto r = aggiornamento_offerto(testo, "1.0.6", "linux-x86_64");
  ASSERT_TRUE(r && *r) << (r ? "" : r.error());
  const Aggiornamento& a = **r;
  EXPECT_EQ(a.versione_attuale, "1.0.6");
  EXPECT_EQ(a.version, "1.0.7");
  // Missing pub_date and notes become empty optionals rather than errors.
  EXPECT_EQ(a.data, std::nullopt);
  EXPECT_EQ(a.note, std::nullopt);
  EXPECT_EQ(a.voce.url, "https://h/v");
  EXPECT_EQ(a.voce.signature, "Zmlyb==");
  // The kept manifest keeps the key order and the unknown fields exactly as received.
  EXPECT_EQ(
      json::scrivi_compatto(a.manifesto),
      R"({"platforms":{"linux-x86_64":{"signature":"Zmlyb==","url":"https://h/v","extra":1}},"version":"1.0.7","futuro":[1]})");
}

TEST(Manifesto, ADamagedManifestIsAnError) {
  // Each must fail with the same prefix: empty, not JSON, a missing first character, trailing
  // junk, a version with a `v`, an entry without signature, an entry that is a string, platforms
  // as an array, no platforms, a numeric version, and a duplicated key.
  const std::string casi[] = {
      "",
      "<html>",
      manifesto("1.0.7", VOCE).substr(1),
      manifesto("1.0.7", VOCE) + "x",
      manifesto("v1.0.7", VOCE),
      manifesto("1.0.7", R"({"linux-x86_64": {"url": "https://h/v"}})"),
      manifesto("1.0.7", R"({"linux-x86_64": "https://h/v"})"),
      manifesto("1.0.7", "[]"),
      R"({"version": "1.0.7"})",
      R"({"version": 7, "platforms": {}})",
      R"({"version": "1.0.7", "version": "1.0.8", "platforms": {}})",
  };
  for (const auto& testo : casi) {
    auto r = aggiornamento_offerto(testo, "1.0.6", "linux-x86_64");
    ASSERT_FALSE(r) << testo;
    EXPECT_TRUE(r.error().starts_with("manifesto degli aggiornamenti illeggibile: ")) << r.error();
  }
}

}  // namespace
}  // namespace velmasta::aggiornamento
