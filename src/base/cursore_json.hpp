#pragma once

// Strict JSON scanning straight over the text, for the few large texts whose reading speed
// matters (the search index, the bridge's messages). It holds to the rules of `analizza`
// (valid UTF-8, no key given twice in an object, the depth limit, numbers that fit a double)
// without building a value; readers of a known shape are made of its pieces.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace velmasta::json {

// A number as the readers of unsigned integers see it: an unsigned 64-bit integer (a negative
// zero included), or some other valid number.
struct Numero {
  bool intero_senza_segno = false;
  std::uint64_t valore = 0;
};

// The keys of the objects open at a cursor, to refuse a key given twice. An object's first
// keys are compared one by one as they come; one with more is sorted when it closes, so that
// the cost stays bounded whatever keys a hostile text chooses.
class ChiaviAperte {
 public:
  void apri();
  // False when the innermost object has the key already. `copia` when the key's text does not
  // stay where it is (it was built from escapes).
  bool aggiungi(std::string_view chiave, bool copia);
  // False when the innermost object, one with many keys, had one twice.
  bool chiudi();

 private:
  static constexpr std::size_t POCHE = 16;
  std::vector<std::string_view> chiavi_;
  std::vector<std::size_t> inizi_;  // where each open object's keys start in `chiavi_`
  std::deque<std::string> copie_;   // built keys; a deque does not move them
};

// One member of an object with its value left as JSON text, checked all through.
struct MembroGrezzo {
  std::string chiave;
  std::string_view testo;
};

// A position in the text. Every reading step moves past what it read and is true, or is false
// when the text is refused there; a refused text is not read further.
class Cursore {
 public:
  explicit Cursore(std::string_view testo) : p_(testo.data()), fine_(p_ + testo.size()) {}
  Cursore(const char* da, const char* fine) : p_(da), fine_(fine) {}

  const char* posizione() const { return p_; }
  bool alla_fine() const { return p_ == fine_; }
  char guarda() const { return p_ < fine_ ? *p_ : '\0'; }

  void spazi() {
    while (p_ < fine_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool prendi(char c) {
    if (p_ < fine_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  // The bytes of `parola` here (a literal, or a key as written).
  bool letterale(std::string_view parola);

  // A string at its opening quote. Its value stays in the text when it holds no escape, else
  // it is built in `appoggio`.
  bool stringa(std::string_view& valore, std::string& appoggio);

  bool numero(Numero& out);
  bool intero(std::uint64_t& out);  // a number that is an unsigned 64-bit integer

  // A key at its opening quote, added to the innermost open object's keys: false when it is
  // malformed or given twice. `k` holds until the next string is read.
  bool chiave(std::string_view& k);

  // One value of any kind, checked all through and not kept; `aperti` arrays and objects are
  // open around it.
  bool salta_valore(std::size_t aperti);

  // An object here (`aperti` containers around it), `membro(k)` reading each member's value
  // after its key, colon and white space (`k` as for `chiave`).
  template <class Membro>
  bool oggetto(std::size_t aperti, Membro&& membro) {
    if (aperti >= PROFONDITA_MASSIMA || !prendi('{')) return false;
    spazi();
    chiavi_.apri();
    if (!prendi('}')) {
      for (;;) {
        std::string_view k;
        if (!chiave(k) || !due_punti() || !membro(k)) return false;
        spazi();
        if (prendi('}')) break;
        if (!prendi(',')) return false;
        spazi();
      }
    }
    return chiavi_.chiudi();
  }

  // An object here whose members' values are left as text (views into the scanned text).
  bool membri_grezzi(std::size_t aperti, std::vector<MembroGrezzo>& out);

  // A stretch of an array's elements, for reading a large array in parts: from an element
  // here, `elemento()` reading each one, up to `confine` (where the next part starts, just
  // after a comma) or, for the last part, through the closing bracket.
  template <class Elemento>
  bool tratto(const char* confine, bool ultimo, Elemento&& elemento) {
    for (;;) {
      if (!elemento()) return false;
      spazi();
      if (ultimo && prendi(']')) return true;
      if (!prendi(',')) return false;
      spazi();
      if (!ultimo && p_ >= confine) return p_ == confine;
    }
  }

  ChiaviAperte& chiavi() { return chiavi_; }

 private:
  bool due_punti() {
    spazi();
    if (!prendi(':')) return false;
    spazi();
    return true;
  }
  bool carattere_utf8();
  bool quattro_esadecimali(std::uint32_t& out);
  bool sequenza(std::string& out);
  bool cifre();

  const char* p_;
  const char* fine_;
  std::string appoggio_chiave_;
  ChiaviAperte chiavi_;
};

// Where a large array of objects is cut for reading in parts: the first element `primo`, then
// just after "}," where that is followed by "{", past each equal share of [primo, fine). A cut
// that falls inside a string is caught when the part before it does not end exactly there
// (see `Cursore::tratto`).
std::vector<const char*> tagli_tra_oggetti(const char* primo, const char* fine, std::size_t parti);

}  // namespace velmasta::json
