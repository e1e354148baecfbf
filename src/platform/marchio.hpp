#pragma once

// What a file system is known by across its mounts: a removable disk may come back under
// another device number, and only its own identity says that it is the same disk.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/operazioni_file.hpp"

namespace velmasta::fs {

// The identity of the file system on a block device, as the device manager read it off the
// disk ("uuid:" and its UUID, or its volume serial number); empty for a device that has no
// disk behind it (network and FUSE file systems, tmpfs, the sub-volumes of btrfs), and where
// no device manager has recorded one.
std::string marchio_del_dispositivo(std::uint64_t volume);

// The marks of the devices that one run, undo or start meets, each looked up once. They are
// kept no longer than that: after an unplug, a device number may name another disk.
class MarchiVolumi {
 public:
  // None where the platform gives none, or the look-up fails.
  std::optional<std::string> di(OperazioniFile& ops, std::uint64_t volume);

 private:
  std::vector<std::pair<std::uint64_t, std::optional<std::string>>> noti_;
};

}  // namespace velmasta::fs
