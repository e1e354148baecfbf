#pragma once

// A call's argument object as its members' JSON texts, already checked by the message reader.
// Each command reads the members it takes, on the thread where it runs: a large argument (the
// records of `save_index`) is never built as a JSON value on the window thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cursore_json.hpp"
#include "base/esito.hpp"
#include "base/json.hpp"

namespace velmasta::lib {

class ArgomentiComando {
 public:
  // No members: {}.
  ArgomentiComando();
  // An object's members within `testo`, whose text the arguments keep alive.
  ArgomentiComando(std::shared_ptr<const std::string> testo, std::string_view oggetto,
                   std::vector<json::MembroGrezzo> membri);
  // A value's members; one that is not an object has none, so that every key is missing.
  explicit ArgomentiComando(const json::Valore& valore);

  // The JSON text of the first member named `chiave`, or none.
  std::optional<std::string_view> membro(std::string_view chiave) const;
  // The whole object's text.
  std::string_view testo() const { return oggetto_; }
  // The whole object as a value, for the handlers that take one.
  Esito<json::Valore> valore() const { return json::analizza(oggetto_); }

 private:
  std::shared_ptr<const std::string> sorgente_;
  std::string_view oggetto_;
  std::vector<json::MembroGrezzo> membri_;
};

}  // namespace velmasta::lib
