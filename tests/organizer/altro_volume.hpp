#pragma once

// A fresh folder on a second file system (/dev/shm), so that moves there are copies. Only a
// destination: /dev/shm lies in a protected tree, so no file is ever taken from it.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

namespace velmasta::prova {

class CartellaAltroVolume {
 public:
  CartellaAltroVolume() {
    struct stat tmp {
    }, shm{};
    if (::stat("/tmp", &tmp) != 0 || ::stat("/dev/shm", &shm) != 0) return;
    if (tmp.st_dev == shm.st_dev) return;
    char modello[] = "/dev/shm/velmastaprova-XXXXXX";
    if (::mkdtemp(modello) != nullptr) radice_ = modello;
  }
  ~CartellaAltroVolume() {
    std::error_code ec;
    if (!radice_.empty()) std::filesystem::remove_all(radice_, ec);
  }
  CartellaAltroVolume(const CartellaAltroVolume&) = delete;
  CartellaAltroVolume& operator=(const CartellaAltroVolume&) = delete;

  // Empty when the machine has no second file system there.
  const std::filesystem::path& radice() const { return radice_; }

 private:
  std::filesystem::path radice_;
};

}  // namespace velmasta::prova
