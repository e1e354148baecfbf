/*
 * Wraps dlopen, dlsym and dlclose in a move-only owner of a library handle, and finds the running
 * executable's folder through /proc/self/exe.
 */
#include "platform/libreria.hpp"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace velmasta::libreria {

std::optional<LibreriaDinamica> LibreriaDinamica::carica(const std::filesystem::path& file) {
  // RTLD_NOW resolves every symbol at load, so a library that lacks one fails here rather than at
  // a later call; RTLD_LOCAL keeps its symbols out of the global scope.
  void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    ::dlerror();  // clears the pending message
    return std::nullopt;
  }
  return LibreriaDinamica(h);
}

LibreriaDinamica::LibreriaDinamica(LibreriaDinamica&& altra) noexcept
    : handle_(std::exchange(altra.handle_, nullptr)) {}

LibreriaDinamica& LibreriaDinamica::operator=(LibreriaDinamica&& altra) noexcept {
  if (this != &altra) {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = std::exchange(altra.handle_, nullptr);
  }
  return *this;
}

LibreriaDinamica::~LibreriaDinamica() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* LibreriaDinamica::simbolo(const std::string& nome) const {
  if (handle_ == nullptr) return nullptr;
  void* p = ::dlsym(handle_, nome.c_str());
  // The message of a missing symbol is cleared, just as after a failed load.
  if (p == nullptr) ::dlerror();
  return p;
}

std::optional<std::filesystem::path> cartella_eseguibile() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute() || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace velmasta::libreria
