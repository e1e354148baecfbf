#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/istanza.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta {
namespace {

namespace stdfs = std::filesystem;

// The descriptors of this process that name `file`.
std::vector<int> descrittori_di(const stdfs::path& file) {
  std::vector<int> fd;
  for (const auto& voce : stdfs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (stdfs::read_symlink(voce.path(), ec) == file)
      fd.push_back(std::stoi(voce.path().filename()));
  }
  return fd;
}

TEST(BloccoIstanza, IlPrimoLoTieneIlSecondoLoTrovaOccupato) {
  prova::CartellaProva t;
  const auto dati = t / "nuova" / "com.velmasta.app";
  auto primo = istanza::prendi_blocco_istanza(dati);
  ASSERT_TRUE(primo) << primo.error();
  EXPECT_EQ(*primo, istanza::Blocco::preso);

  // Another open file description, as another process would have: refused at once.
  auto secondo = istanza::prendi_blocco_istanza(dati);
  ASSERT_TRUE(secondo) << secondo.error();
  EXPECT_EQ(*secondo, istanza::Blocco::occupato);
  const auto file = dati / "velmasta.lock";
  // The data folder and the missing folder above it are the user's alone.
  struct stat st {};
  ASSERT_EQ(::stat(dati.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((t / "nuova").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(std::system(("flock -n '" + file.string() + "' true").c_str()), 0);

  // Kept across fork but not across exec, so a restarted program takes it again.
  auto fd = descrittori_di(file);
  ASSERT_EQ(fd.size(), 1u);  // the refused attempt left no descriptor behind
  EXPECT_TRUE(::fcntl(fd[0], F_GETFD) & FD_CLOEXEC);
}

TEST(BloccoIstanza, CartellaImpossibile) {
  prova::CartellaProva t;
  t.scrivi("file", "x");
  auto r = istanza::prendi_blocco_istanza(t / "file" / "dati");
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace velmasta
