#pragma once

// A throw-away minisign key pair made for one test, and signatures made with it.

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/cartella_prova.hpp"

namespace velmasta::prova {

inline std::string in_base64(std::string_view byte) {
  std::string out(sodium_base64_encoded_len(byte.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(byte.data()),
                    byte.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline int esegui(const std::string& comando) {
  return std::system((comando + " >/dev/null 2>&1").c_str());
}

class ChiaviProva {
 public:
  ChiaviProva(const CartellaProva& cartella, std::string_view nome)
      : pubblica_(cartella / (std::string(nome) + ".pub")),
        segreta_(cartella / (std::string(nome) + ".key")) {
    if (esegui("minisign -G -W -p '" + pubblica_.native() + "' -s '" + segreta_.native() + "'") !=
        0) {
      std::abort();
    }
  }

  std::string pubblica_base64() const { return in_base64(leggi(pubblica_)); }

  // The Base64 text of the ".minisig" file of `file` with the trusted comment `commento`
  // (plain text, no quotes): prehashed, or with `legacy` over the file itself.
  std::string firma(const std::filesystem::path& file, std::string_view commento,
                    bool legacy = false) const {
    const std::string firma = file.native() + ".minisig";
    if (esegui(std::string("minisign -S") + (legacy ? " -l" : "") + " -t '" +
               std::string(commento) + "' -s '" + segreta_.native() + "' -m '" + file.native() +
               "' -x '" + firma + "'") != 0) {
      std::abort();
    }
    std::string testo = leggi(firma);
    std::filesystem::remove(firma);
    return in_base64(testo);
  }

 private:
  std::filesystem::path pubblica_;
  std::filesystem::path segreta_;
};

}  // namespace velmasta::prova
