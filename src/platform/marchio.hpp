#pragma once

// What a file system is known by across its mounts: a removable disk may come back under
// another device number, and only its own identity says that it is the same disk. And whether
// its files keep their inode numbers across mounts, which says how a start can know them again.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/operazioni_file.hpp"

namespace velmasta::fs {

// The identity of the file system on a block device, as the device manager read it off the
// disk ("uuid:" and its UUID, or its volume serial number); empty for a device that has no
// disk behind it (network and FUSE file systems, tmpfs) and where no device manager has
// recorded one.
std::string marchio_del_dispositivo(std::uint64_t volume);

// The file system that holds the open folder `cartella`, on device `volume`. A btrfs
// sub-volume, whose files report a device number of no disk, is known by its file system's
// identity and its own ("btrfs:" and both UUIDs), so that no two sub-volumes, nor a snapshot
// put in one's place, share a mark. Inode numbers count as kept only on the file systems known
// to keep them; on any other (FAT, exFAT, FUSE, network shares) a start goes by what a copy
// keeps of a file.
SistemaFile sistema_file_della_cartella(int cartella, std::uint64_t volume);

// The file systems that one run, undo or start meets, each looked up once per device. They
// are kept no longer than that: after an unplug, a device number may name another disk.
class MarchiVolumi {
 public:
  // None where the look-up fails. `cartella` is a folder on device `volume`.
  std::optional<SistemaFile> di(OperazioniFile& ops, const Luogo& cartella, std::uint64_t volume);

 private:
  std::vector<std::pair<std::uint64_t, std::optional<SistemaFile>>> noti_;
};

}  // namespace velmasta::fs
