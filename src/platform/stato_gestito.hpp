#pragma once

// State that the running application shares between its threads, looked up by its type.
// Every copy of an application handle reaches the same registry; each type is registered once
// and then lives as long as the last holder of the registry (the shell never frees it, since
// detached threads may outlive main).

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace velmasta {

class StatoGestito {
 public:
  // Registers the value of type T; false, and nothing changed, when T is registered already.
  template <class T>
  bool registra(std::shared_ptr<T> valore) {
    std::lock_guard lock(mutex_);
    return valori_.try_emplace(std::type_index(typeid(T)), std::move(valore)).second;
  }

  // The registered value of type T, or null when there is none.
  template <class T>
  std::shared_ptr<T> trova() const {
    std::lock_guard lock(mutex_);
    auto it = valori_.find(std::type_index(typeid(T)));
    if (it == valori_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> valori_;
};

}  // namespace velmasta
