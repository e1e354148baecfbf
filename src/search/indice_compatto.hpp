#pragma once

// The search index in memory: every record of "indice_ricerca.json" in a compact form made
// for the search. The lower-cased path of each record (and its lower-cased name where that is
// not the end of the path) lies in one text, record after record, so that a query term is
// looked for in one pass over the whole index. The original texts are rebuilt from it and
// from a few bytes per record (which letters were capitals) only for the hits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/categoria.hpp"
#include "search/file_record.hpp"

namespace velmasta::search {

// A run of consecutive records with texts of their own. The index is a list of segments,
// so that it can be read and searched a segment per thread.
class SegmentoIndice {
 public:
  // Room for about this many records and bytes of lower-cased text, so that reading a large
  // file does not grow (and copy) the texts again and again.
  void riserva(std::size_t records, std::size_t byte_testo);

  // Appends one record; false (and nothing added) when the segment's texts would reach
  // 4 GiB.
  bool aggiungi(std::string_view path, std::string_view name, std::string_view extension,
                std::uint64_t size, std::optional<std::uint64_t> modified);

  std::size_t size() const { return voci_.size(); }
  bool empty() const { return voci_.empty(); }
  FileRecord record(std::size_t i) const;

  // What the search reads. The index text holds each record's region followed by "\n": the
  // lower-cased path, then "\n" and the lower-cased name when the name is not the path's end.
  // No query term holds a line feed, so a match never crosses from one region to the next.
  std::string_view testo_basso() const { return basso_; }
  std::size_t inizio_regione(std::size_t i) const { return inizi_[i]; }
  std::size_t fine_regione(std::size_t i) const;  // the position of its closing "\n"
  std::string_view regione(std::size_t i) const;
  std::string_view nome_basso(std::size_t i) const;
  Categoria categoria(std::size_t i) const { return voci_[i].categoria; }
  std::optional<std::uint64_t> modified(std::size_t i) const;
  // The record whose region holds `posizione` of the index text, searching from record `da`
  // onwards (positions are visited in ascending order).
  std::size_t voce_a(std::size_t posizione, std::size_t da) const;

 private:
  struct Voce {
    std::uint64_t size;
    std::uint64_t modified;  // meaningful with HA_MODIFIED
    std::uint32_t extra;     // where this record's further bytes start in `extra_`
    std::uint32_t lung_percorso;
    std::uint32_t lung_nome;
    std::uint32_t lung_nome_basso;
    std::uint32_t lung_estensione;
    std::uint8_t forma;  // which texts are derived and which are kept in `extra_`
    Categoria categoria;
  };

  std::string percorso_originale(const Voce& v, std::string_view basso) const;

  std::string basso_;
  std::string extra_;
  std::vector<std::uint32_t> inizi_;
  std::vector<Voce> voci_;
  std::string nome_basso_;  // room for each new record's lower-cased name
};

class IndiceRicerca {
 public:
  // Records per segment when the index is built from a list.
  static constexpr std::size_t RECORD_PER_SEGMENTO = 1 << 17;

  IndiceRicerca() = default;
  explicit IndiceRicerca(const std::vector<FileRecord>& records);
  explicit IndiceRicerca(std::vector<SegmentoIndice> segmenti);

  std::size_t size() const { return totale_; }
  bool empty() const { return totale_ == 0; }
  FileRecord record(std::size_t i) const;
  std::vector<FileRecord> records() const;

  const std::vector<SegmentoIndice>& segmenti() const { return segmenti_; }
  // The position in the index of segment s's first record.
  std::size_t primo(std::size_t s) const { return primi_[s]; }

 private:
  std::vector<SegmentoIndice> segmenti_;
  std::vector<std::size_t> primi_;
  std::size_t totale_ = 0;
};

}  // namespace velmasta::search
