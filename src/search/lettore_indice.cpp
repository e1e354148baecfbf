#include "search/lettore_indice.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/cursore_json.hpp"
#include "search/parallelo.hpp"

namespace velmasta::search {

namespace {

// The records of a part of the text kept as a plain list.
class ListaRecord {
 public:
  void riserva(std::size_t records, std::size_t) { lista_.reserve(records); }
  bool aggiungi(std::string_view path, std::string_view name, std::string_view extension,
                std::uint64_t size, std::optional<std::uint64_t> modified) {
    lista_.push_back(
        {std::string(path), std::string(name), std::string(extension), size, modified});
    return true;
  }
  std::vector<FileRecord>& lista() { return lista_; }

 private:
  std::vector<FileRecord> lista_;
};

// One list of records, or a part of it, read into `Destinazione` (a segment of the index or a
// plain list).
class Lettore {
 public:
  Lettore(const char* da, const char* fine) : c_(da, fine) {}

  // After the opening bracket and its white space: the position of the first record, or
  // none when the text is an empty array (`vuoto`) or does not open one.
  const char* apertura(bool& vuoto) {
    vuoto = false;
    c_.spazi();
    if (!c_.prendi('[')) return nullptr;
    c_.spazi();
    if (c_.prendi(']')) {
      c_.spazi();
      vuoto = c_.alla_fine();
      return nullptr;
    }
    return c_.posizione();
  }

  // Records from here up to `confine`, the first record of the next part; the last part
  // goes on to the closing bracket and the end of the text.
  template <class Destinazione>
  bool tratto(Destinazione& d, const char* confine, bool ultimo) {
    if (!c_.tratto(confine, ultimo, [&] { return record(d); })) return false;
    if (!ultimo) return true;
    c_.spazi();
    return c_.alla_fine();
  }

 private:
  // The key at the current quote: the index of a member of the record, or -1 for another
  // key (left in `k`), or -2 for a malformed key or one given twice. Keys as the program
  // writes them are recognised without reading them as strings.
  int chiave_del_record(std::string_view& k) {
    static constexpr std::array<std::string_view, 5> CHIAVI = {
        "\"path\"", "\"name\"", "\"extension\"", "\"size\"", "\"modified\""};
    for (std::size_t i = 0; i < CHIAVI.size(); ++i) {
      if (c_.letterale(CHIAVI[i])) return static_cast<int>(i);
    }
    // Other keys and written otherwise: the record's own are found twice through `visto`.
    if (!c_.chiave(k)) return -2;
    for (std::size_t i = 0; i < CHIAVI.size(); ++i) {
      if (k == CHIAVI[i].substr(1, CHIAVI[i].size() - 2)) return static_cast<int>(i);
    }
    return -1;
  }

  // One member of the record's own, after its key; `i` is its index.
  bool membro(int i, std::string_view (&campo)[3], std::uint64_t& size,
              std::optional<std::uint64_t>& modified) {
    if (i < 3) return c_.stringa(campo[i], appoggio_[i]);
    if (i == 3) return c_.intero(size);
    if (c_.letterale("null")) return true;
    std::uint64_t m;
    if (!c_.intero(m)) return false;
    modified = m;
    return true;
  }

  template <class Destinazione>
  bool record(Destinazione& d) {
    if (!c_.prendi('{')) return false;
    c_.spazi();
    std::string_view campo[3];  // path, name, extension
    bool visto[5] = {};
    std::uint64_t size = 0;
    std::optional<std::uint64_t> modified;
    c_.chiavi().apri();
    if (!c_.prendi('}')) {
      for (;;) {
        std::string_view k;
        int i = chiave_del_record(k);
        if (i == -2) return false;
        c_.spazi();
        if (!c_.prendi(':')) return false;
        c_.spazi();
        if (i < 0) {
          // The value is a member of a record inside the list's array: two levels open.
          if (!c_.salta_valore(2)) return false;
        } else {
          if (visto[i]) return false;
          visto[i] = true;
          if (!membro(i, campo, size, modified)) return false;
        }
        c_.spazi();
        if (c_.prendi('}')) break;
        if (!c_.prendi(',')) return false;
        c_.spazi();
      }
    }
    if (!c_.chiavi().chiudi()) return false;
    for (int i = 0; i < 4; ++i) {
      if (!visto[i]) return false;
    }
    return d.aggiungi(campo[0], campo[1], campo[2], size, modified);
  }

  json::Cursore c_;
  std::string appoggio_[3];
};

template <class Destinazione>
std::optional<std::vector<Destinazione>> in_parti(std::string_view testo,
                                                  const std::vector<const char*>& t) {
  const char* fine = testo.data() + testo.size();
  std::vector<Destinazione> parti(t.size());
  std::vector<char> riuscito(t.size(), 0);
  auto leggi = [&](std::size_t k) {
    bool ultimo = k + 1 == t.size();
    const char* confine = ultimo ? fine : t[k + 1];
    auto byte = static_cast<std::size_t>(confine - t[k]);
    parti[k].riserva(byte / 150, byte / 2);
    riuscito[k] = Lettore(t[k], fine).tratto(parti[k], confine, ultimo);
  };
  in_parallelo(t.size(), leggi);
  if (std::find(riuscito.begin(), riuscito.end(), 0) != riuscito.end()) return std::nullopt;
  return parti;
}

// Below this a text is read by one thread.
constexpr std::size_t BYTE_PER_PARTE = 4 << 20;

// The text's records in parts, one per thread where it is large; an empty list is no part.
template <class Destinazione>
std::optional<std::vector<Destinazione>> leggi_lista(std::string_view testo) {
  bool vuoto = false;
  const char* primo = Lettore(testo.data(), testo.data() + testo.size()).apertura(vuoto);
  if (primo == nullptr) {
    if (vuoto) return std::vector<Destinazione>{};
    return std::nullopt;
  }
  const char* fine = testo.data() + testo.size();
  auto t = json::tagli_tra_oggetti(primo, fine, fili_per(testo.size() / BYTE_PER_PARTE));
  if (t.size() > 1) {
    if (auto parti = in_parti<Destinazione>(testo, t)) return parti;
  }
  // One part, or a cut that was not between two records: the whole text in one pass, which
  // also decides whether the text is valid.
  return in_parti<Destinazione>(testo, {primo});
}

}  // namespace

std::optional<IndiceRicerca> leggi_indice_compatto(std::string_view testo) {
  auto segmenti = leggi_lista<SegmentoIndice>(testo);
  if (!segmenti) return std::nullopt;
  if (segmenti->empty()) return IndiceRicerca{};
  return IndiceRicerca(std::move(*segmenti));
}

std::optional<std::vector<FileRecord>> leggi_lista_file_record(std::string_view testo) {
  auto parti = leggi_lista<ListaRecord>(testo);
  if (!parti) return std::nullopt;
  std::size_t totale = 0;
  for (auto& p : *parti) totale += p.lista().size();
  std::vector<FileRecord> lista;
  lista.reserve(totale);
  for (auto& p : *parti) std::move(p.lista().begin(), p.lista().end(), std::back_inserter(lista));
  return lista;
}

}  // namespace velmasta::search
