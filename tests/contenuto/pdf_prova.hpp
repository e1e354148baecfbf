#pragma once

// PDF fixtures shared by the tests of both page renderers.

#include <string>

#include "contenuto/fixture.hpp"

namespace velmasta::prova {

// Text drawn with a font: the text extractor finds it.
inline std::string pdf_con_testo() { return pdf("BT /F1 24 Tf 72 720 Td (Fattura Rossi) Tj ET"); }
// A text layer that holds only spaces.
inline std::string pdf_testo_bianco() { return pdf("BT /F1 24 Tf 72 720 Td (   ) Tj ET"); }
// Only a red rectangle over the top-left quarter of an A4 page: nothing to extract.
inline std::string pdf_solo_forma(double w = 595, double h = 842) {
  return pdf("1 0 0 rg 0 " + std::to_string(h / 2) + " " + std::to_string(w / 2) + " " +
                 std::to_string(h / 2) + " re f",
             w, h);
}
// Encrypted with a user password that is not empty.
inline std::string pdf_cifrato() {
  const std::string o(64, 'A');
  const std::string u(64, 'B');
  return pdf("1 0 0 rg 0 0 100 100 re f", 595, 842,
             {"<< /Filter /Standard /V 1 /R 2 /O <" + o + "> /U <" + u + "> /P -4 >>"},
             "/Encrypt 6 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
             "<0123456789ABCDEF0123456789ABCDEF>]");
}

}  // namespace velmasta::prova
