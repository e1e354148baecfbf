#include "platform/marchio.hpp"

#include <libudev.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace velmasta::fs {

namespace {

// Types from the kernel's list that <linux/magic.h> does not carry.
constexpr long ZFS_MAGIC = 0x2fc12fc1;
constexpr long JFS_MAGIC = 0x3153464a;
constexpr long BCACHEFS_MAGIC = 0xca451a4e;

// File systems whose inodes are their own objects on disk, numbered once and for good.
bool tiene_gli_inode(long tipo) {
  constexpr std::array<long, 10> tipi = {
      EXT4_SUPER_MAGIC,     XFS_SUPER_MAGIC,   BTRFS_SUPER_MAGIC, F2FS_SUPER_MAGIC, TMPFS_MAGIC,
      REISERFS_SUPER_MAGIC, NILFS_SUPER_MAGIC, ZFS_MAGIC,         JFS_MAGIC,        BCACHEFS_MAGIC};
  return std::find(tipi.begin(), tipi.end(), tipo) != tipi.end();
}

std::string uuid(const unsigned char* byte) {
  std::string out;
  for (int i = 0; i < 16; ++i) {
    char due[3];
    std::snprintf(due, sizeof due, "%02x", byte[i]);
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += due;
  }
  return out;
}

// "btrfs:<file system>/<sub-volume>"; the sub-volume by its number where it has no UUID (the
// top level of some older file systems). Empty when the kernel does not tell.
std::string marchio_btrfs(int cartella) {
  btrfs_ioctl_fs_info_args fs{};
  if (::ioctl(cartella, BTRFS_IOC_FS_INFO, &fs) < 0) return {};
  btrfs_ioctl_get_subvol_info_args sub{};
  if (::ioctl(cartella, BTRFS_IOC_GET_SUBVOL_INFO, &sub) < 0) return {};
  const bool senza_uuid =
      std::all_of(std::begin(sub.uuid), std::end(sub.uuid), [](auto b) { return b == 0; });
  return "btrfs:" + uuid(fs.fsid) + "/" +
         (senza_uuid ? std::to_string(sub.treeid) : uuid(sub.uuid));
}

}  // namespace

std::string marchio_del_dispositivo(std::uint64_t volume) {
  const auto dispositivo = static_cast<dev_t>(volume);
  // Major number 0: an anonymous device, with no disk behind it.
  if (major(dispositivo) == 0) return {};
  std::unique_ptr<udev, decltype(&udev_unref)> gestore(udev_new(), &udev_unref);
  if (!gestore) return {};
  std::unique_ptr<udev_device, decltype(&udev_device_unref)> blocco(
      udev_device_new_from_devnum(gestore.get(), 'b', dispositivo), &udev_device_unref);
  if (!blocco) return {};
  const char* uuid = udev_device_get_property_value(blocco.get(), "ID_FS_UUID");
  if (uuid == nullptr || *uuid == '\0') return {};
  return std::string("uuid:") + uuid;
}

SistemaFile sistema_file_della_cartella(int cartella, std::uint64_t volume) {
  struct statfs s {};
  if (::fstatfs(cartella, &s) != 0) return {};
  const auto tipo = static_cast<long>(s.f_type);
  SistemaFile out{{}, tiene_gli_inode(tipo)};
  if (tipo == BTRFS_SUPER_MAGIC) {
    out.marchio = marchio_btrfs(cartella);
  } else {
    out.marchio = marchio_del_dispositivo(volume);
  }
  return out;
}

std::optional<SistemaFile> MarchiVolumi::di(OperazioniFile& ops, const Luogo& cartella,
                                            std::uint64_t volume) {
  auto noto = std::find_if(noti_.begin(), noti_.end(),
                           [volume](const auto& n) { return n.first == volume; });
  if (noto != noti_.end()) return noto->second;
  std::optional<SistemaFile> sistema;
  if (auto s = ops.sistema_file(cartella, volume)) sistema = std::move(*s);
  noti_.emplace_back(volume, sistema);
  return sistema;
}

}  // namespace velmasta::fs
