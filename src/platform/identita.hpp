#pragma once

// What a path stands for on disk, whatever name reaches it: its real path, with every link
// resolved, and a folder's device and inode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmasta::fs {

struct Identita {
  std::uint64_t volume = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identita&) const = default;
};

// The device and inode of the folder at the path, links followed; none when it is not a
// folder or cannot be read.
std::optional<Identita> identita_cartella(std::string_view percorso);

// The absolute path with every link resolved. For a path that does not exist yet, its deepest
// existing folder is resolved and the names below it are appended as written. None for a
// relative path, one holding a NUL, or one whose existing part cannot be resolved.
std::optional<std::string> percorso_reale(std::string_view percorso);

}  // namespace velmasta::fs
