#pragma once

// A real removable volume for the recovery tests: an image file in the test's own folder, made
// into an ext4, an exFAT (mounted through its FUSE driver) or a btrfs file system, attached to a
// loop device of its own and mounted in that folder. Whatever a test finds, the object unmounts and
// detaches all of it when it goes. The device manager must know the disk's identity, as it
// does for a disk plugged in, so every attach waits for it and checks it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmasta::prova {

// One argument for the shell, whatever it holds.
inline std::string tra_apici(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

inline std::string testo_di(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct EsitoComando {
  bool riuscito = false;
  std::string uscita;  // what it wrote, both streams
};

// Runs `riga` in the shell with no input, its output in `registro` (a file, never a pipe that
// a daemon it starts could keep open).
inline EsitoComando esegui_comando(const std::string& riga, const std::filesystem::path& registro) {
  const std::string tutto = "(" + riga + ") </dev/null >" + tra_apici(registro.native()) + " 2>&1";
  const int stato = std::system(tutto.c_str());
  EsitoComando e;
  e.riuscito = stato != -1 && WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
  e.uscita = testo_di(registro);
  return e;
}

inline bool ha_programma(std::string_view nome, const std::filesystem::path& registro) {
  return esegui_comando("command -v " + tra_apici(nome), registro).riuscito;
}

// Whether a device manager runs (a zombie does not count).
inline bool udev_in_corsa() {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string stato = testo_di(it->path() / "stat");
    const auto chiusa = stato.rfind(')');
    if (chiusa == std::string::npos || chiusa + 2 >= stato.size()) continue;
    if (stato.find("(systemd-udevd)") != std::string::npos && stato[chiusa + 2] != 'Z') {
      return true;
    }
  }
  return false;
}

inline constexpr const char* UDEVD = "/lib/systemd/systemd-udevd";

// Starts the device manager where none runs, and leaves it running. Parallel test programs take
// turns under one lock, so that only one starts it. Its streams go to /dev/null: a daemon that
// kept the test's output open would hold the test runner waiting. Empty when it runs.
inline std::string avvia_udev() {
  const int fd = ::open("/tmp/velmasta-udev.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot open /tmp/velmasta-udev.lock";
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string errore;
  if (!udev_in_corsa()) {
    const std::string riga = std::string(UDEVD) + " --daemon </dev/null >/dev/null 2>&1";
    const int stato = std::system(riga.c_str());
    if (stato == -1 || !WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
      errore = "systemd-udevd did not start";
    }
  }
  ::close(fd);
  return errore;
}

enum class TipoVolume { Ext4, Exfat, Btrfs };

class VolumeReale {
 public:
  // Makes the volume in `cartella`, a fresh folder of the test. Where the machine cannot (not
  // root, no loop devices, a tool missing, no device manager or no identity from it, a mount
  // refused), `da_saltare` says why; where it could but something went wrong, `errore` does.
  VolumeReale(std::filesystem::path cartella, TipoVolume tipo)
      : cartella_(std::move(cartella)), tipo_(tipo) {
    std::filesystem::create_directories(cartella_);
    immagine_ = cartella_ / "disco.img";
    punto_ = cartella_ / "montato";
    registro_ = cartella_ / "comando.txt";
    std::filesystem::create_directories(punto_);
    if (::geteuid() != 0) {
      salta_ = "loop devices and mounts need root";
      return;
    }
    if (!std::filesystem::exists("/dev/loop-control")) {
      salta_ = "no /dev/loop-control: this machine has no loop devices";
      return;
    }
    std::vector<std::string> programmi = {"losetup", "udevadm", "mount", "umount", "truncate"};
    switch (tipo_) {
      case TipoVolume::Ext4:
        programmi.push_back("mkfs.ext4");
        break;
      case TipoVolume::Exfat:
        programmi.insert(programmi.end(), {"mkfs.exfat", "mount.exfat-fuse"});
        break;
      case TipoVolume::Btrfs:
        programmi.insert(programmi.end(), {"mkfs.btrfs", "btrfs"});
        break;
    }
    for (const auto& p : programmi) {
      if (!ha_programma(p, registro_)) {
        salta_ = p + " is not installed (scripts/deps/volumi.list)";
        return;
      }
    }
    if (!std::filesystem::exists(UDEVD)) {
      salta_ = std::string(UDEVD) + " is not installed (scripts/deps/volumi.list)";
      return;
    }
    if (tipo_ == TipoVolume::Exfat && !std::filesystem::exists("/dev/fuse")) {
      salta_ = "no /dev/fuse";
      return;
    }
    // A machine whose device manager cannot run (a container without its events) gives no
    // disk an identity: nothing here could be tested.
    if (salta_ = avvia_udev(); !salta_.empty()) return;
    // Sparse: only what the file system writes takes room.
    const std::string taglia = tipo_ == TipoVolume::Btrfs ? "256M" : "32M";
    const std::string mkfs = tipo_ == TipoVolume::Ext4    ? "mkfs.ext4 -q -F "
                             : tipo_ == TipoVolume::Exfat ? "mkfs.exfat "
                                                          : "mkfs.btrfs -q ";
    if (auto e = esegui_comando("truncate -s " + taglia + " " + tra_apici(immagine_.native()) +
                                    " && " + mkfs + tra_apici(immagine_.native()),
                                registro_);
        !e.riuscito) {
      salta_ = "the file system could not be made: " + e.uscita;
      return;
    }
    auto a = attacca();
    if (a.dispositivo.empty()) {
      (a.saltabile ? salta_ : errore_) = a.errore;
      return;
    }
    dispositivo_ = a.dispositivo;
    uuid_ = uuid_di(dispositivo_);
    if (auto e = monta(); !e.empty()) salta_ = "the mount was refused: " + e;
  }

  ~VolumeReale() {
    if (montato_) {
      if (!esegui_comando("umount " + tra_apici(punto_.native()), registro_).riuscito) {
        // Never leave it mounted in a folder that is about to be removed.
        esegui_comando("umount -l " + tra_apici(punto_.native()), registro_);
      }
    }
    for (const auto& d : attaccati_) esegui_comando("losetup -d " + tra_apici(d), registro_);
  }
  VolumeReale(const VolumeReale&) = delete;
  VolumeReale& operator=(const VolumeReale&) = delete;

  const std::string& da_saltare() const { return salta_; }
  const std::string& errore() const { return errore_; }
  const std::filesystem::path& punto() const { return punto_; }
  const std::string& dispositivo() const { return dispositivo_; }
  // The file system's identity as the device manager read it off the disk (ID_FS_UUID).
  const std::string& uuid() const { return uuid_; }

  // Each: empty when done, else what went wrong.
  std::string smonta() {
    if (!montato_) return {};
    auto e = esegui_comando("umount " + tra_apici(punto_.native()), registro_);
    if (!e.riuscito) return "umount: " + e.uscita;
    montato_ = false;
    return {};
  }
  std::string monta() {
    if (montato_) return {};
    const std::string riga = (tipo_ == TipoVolume::Exfat ? "mount.exfat-fuse " : "mount ") +
                             tra_apici(dispositivo_) + " " + tra_apici(punto_.native());
    auto e = esegui_comando(riga, registro_);
    if (!e.riuscito) return "mount: " + e.uscita;
    montato_ = true;
    return {};
  }
  // The image on another loop device: attached while the old one still holds its number (so
  // the number is another), then the old one detached. Both file systems take it: two devices
  // with one exFAT image are only two views of it, and btrfs, which keeps a list of the
  // devices of each file system it has seen, takes the device it is mounted from as that file
  // system's one while it is not mounted. The volume must be unmounted.
  std::string su_altro_dispositivo() {
    if (montato_) return "still mounted";
    auto a = attacca();
    if (a.dispositivo.empty()) return a.errore;
    if (a.dispositivo == dispositivo_) return "the same loop device again: " + a.dispositivo;
    if (uuid_di(a.dispositivo) != uuid_) return "another ID_FS_UUID on " + a.dispositivo;
    const std::string vecchio = std::exchange(dispositivo_, a.dispositivo);
    if (!esegui_comando("losetup -d " + tra_apici(vecchio), registro_).riuscito) {
      return "losetup -d " + vecchio;
    }
    std::erase(attaccati_, vecchio);
    return {};
  }
  // Runs a command of the test's (a btrfs one, say).
  EsitoComando esegui(const std::string& riga) const { return esegui_comando(riga, registro_); }

 private:
  struct Attacco {
    std::string dispositivo;  // empty when it failed
    std::string errore;
    bool saltabile = false;  // the machine gives no loop device, or no identity for it
  };
  // A new loop device for the image, once the device manager has recorded what is on it.
  Attacco attacca() {
    auto e = esegui_comando("losetup -f --show " + tra_apici(immagine_.native()), registro_);
    std::string d = e.uscita;
    while (!d.empty() && (d.back() == '\n' || d.back() == ' ')) d.pop_back();
    if (!e.riuscito || !d.starts_with("/dev/loop")) {
      return {{}, "no loop device could be attached: " + e.uscita, true};
    }
    attaccati_.push_back(d);
    esegui_comando("udevadm settle", registro_);
    if (uuid_di(d).empty()) {
      // The event came before the device manager listened: have it look again.
      esegui_comando("udevadm trigger --action=change " + tra_apici(d) + " && udevadm settle",
                     registro_);
    }
    if (uuid_di(d).empty()) {
      return {{},
              "the device manager gives no ID_FS_UUID for " + d + " (no device events here?)",
              true};
    }
    return {d, {}};
  }
  std::string uuid_di(const std::string& dispositivo) const {
    auto e =
        esegui_comando("udevadm info --query=property --name=" + tra_apici(dispositivo), registro_);
    std::istringstream righe(e.uscita);
    for (std::string riga; std::getline(righe, riga);) {
      if (riga.starts_with("ID_FS_UUID=")) return riga.substr(11);
    }
    return {};
  }

  std::filesystem::path cartella_;
  TipoVolume tipo_;
  std::filesystem::path immagine_, punto_, registro_;
  std::vector<std::string> attaccati_;
  std::string dispositivo_, uuid_;
  bool montato_ = false;
  std::string salta_, errore_;
};

}  // namespace velmasta::prova
