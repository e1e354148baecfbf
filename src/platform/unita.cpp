/*
 * Lists the roots a whole-computer scan starts from: on Windows each drive letter whose root
 * answers a status query without error and exists, elsewhere the single root "/".
 */
#include "platform/unita.hpp"

#include <filesystem>
#include <system_error>

namespace velmasta::unita {

std::vector<std::string> radici_windows(const std::function<bool(const std::string&)>& risponde) {
  std::vector<std::string> radici;
  for (char lettera = 'A'; lettera <= 'Z'; ++lettera) {
    std::string radice{lettera, ':', '\\'};
    if (risponde(radice)) radici.push_back(std::move(radice));
  }
  return radici;
}

std::vector<std::string> list_drive_roots() {
#ifdef _WIN32
  return radici_windows([](const std::string& radice) {
    std::error_code ec;
    auto stato = std::filesystem::status(radice, ec);
    // A failed query drops that letter instead of failing the whole list.
    return !ec && std::filesystem::exists(stato);
  });
#else
  return {"/"};
#endif
}

}  // namespace velmasta::unita
