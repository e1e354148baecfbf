#pragma once

#include <expected>
#include <string>
#include <utility>

namespace velmasta {

// The one result type: a value, or the exact text the caller shows.
template <class T>
using Esito = std::expected<T, std::string>;

inline std::unexpected<std::string> errore(std::string testo) {
  return std::unexpected<std::string>(std::move(testo));
}

}  // namespace velmasta
