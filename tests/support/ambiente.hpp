#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace velmasta::prova {

// Sets (or, with no value, unsets) an environment variable for the life of the object.
class VariabileAmbiente {
 public:
  VariabileAmbiente(const char* nome, std::optional<std::string> valore) : nome_(nome) {
    if (const char* v = std::getenv(nome)) prima_ = v;
    imposta(valore);
  }
  ~VariabileAmbiente() { imposta(prima_); }
  VariabileAmbiente(const VariabileAmbiente&) = delete;
  VariabileAmbiente& operator=(const VariabileAmbiente&) = delete;

 private:
  void imposta(const std::optional<std::string>& valore) {
    if (valore) {
      ::setenv(nome_, valore->c_str(), 1);
    } else {
      ::unsetenv(nome_);
    }
  }
  const char* nome_;
  std::optional<std::string> prima_;
};

}  // namespace velmasta::prova
