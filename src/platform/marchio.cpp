#include "platform/marchio.hpp"

#include <libudev.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <memory>

namespace velmasta::fs {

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

std::optional<std::string> MarchiVolumi::di(OperazioniFile& ops, std::uint64_t volume) {
  auto noto = std::find_if(noti_.begin(), noti_.end(),
                           [volume](const auto& n) { return n.first == volume; });
  if (noto != noti_.end()) return noto->second;
  std::optional<std::string> marchio;
  if (auto m = ops.marchio(volume); m && !m->empty()) marchio = std::move(*m);
  noti_.emplace_back(volume, marchio);
  return marchio;
}

}  // namespace velmasta::fs
