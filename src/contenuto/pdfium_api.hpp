#pragma once

// The records of PDFium's C interface that the page renderer hands to the library, laid out
// as the library reads them.

namespace velmasta::contenuto::pdfium {

// File access: the length of the file and a block reader that fills `dest` with `n` bytes at
// `posizione`, returning non-zero on success.
struct AccessoFile {
  unsigned long lunghezza;
  int (*leggi_blocco)(void* param, unsigned long posizione, unsigned char* dest, unsigned long n);
  void* param;
};

// Form-fill information: the version, then the library's callback slots, all left empty (the
// reserve is larger than every version of the record).
struct InfoModuli {
  int versione;
  void* richiami[64];
};

inline constexpr int VERSIONE_MODULI = 2;
inline constexpr int FORMATO_BGRA = 4;
// Annotations drawn (0x01), bytes in R, G, B, A order (0x10).
inline constexpr int FLAG_RENDERING = 0x11;
inline constexpr unsigned long BIANCO_OPACO = 0xFFFFFFFFul;

}  // namespace velmasta::contenuto::pdfium
