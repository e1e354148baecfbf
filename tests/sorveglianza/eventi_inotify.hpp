#pragma once

// Events laid out as the inotify descriptor gives them, for those the kernel sends only with
// privileges (an unmount) or only by chance (the halves of moves interleaved).

#include <sys/inotify.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmasta::prova {

// The watch number a descriptor has for a watched folder: adding a watch to a watched inode
// gives the one it has, and IN_MASK_ADD keeps its mask.
inline int osservazione_di(int descrittore, const std::filesystem::path& cartella) {
  return ::inotify_add_watch(descrittore, cartella.c_str(), IN_MASK_ADD | IN_DELETE_SELF);
}

// One event; the name padded with NULs as the kernel pads it.
inline std::string evento_inotify(int wd, std::uint32_t maschera, std::uint32_t cookie = 0,
                                  std::string_view nome = {}) {
  std::string nome_pieno(nome);
  if (!nome.empty()) nome_pieno.resize((nome.size() / 16 + 1) * 16, '\0');
  inotify_event e{};
  e.wd = wd;
  e.mask = maschera;
  e.cookie = cookie;
  e.len = static_cast<std::uint32_t>(nome_pieno.size());
  return std::string(reinterpret_cast<const char*>(&e), sizeof e) + nome_pieno;
}

}  // namespace velmasta::prova
