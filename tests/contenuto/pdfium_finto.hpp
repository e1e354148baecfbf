#pragma once

// The stand-in PDFium library the tests build: it exports the functions the page renderer
// uses, behaves as configured and records every call, one line each.

extern "C" {

struct ConfigFinto {
  int pagine = 1;
  float larghezza_pt = 595;
  float altezza_pt = 842;
  int tipo_modulo = 0;           // what FPDF_GetFormType answers
  bool moduli_nulli = false;     // FPDFDOC_InitFormFillEnvironment gives no handle
  bool documento_nullo = false;  // FPDF_LoadCustomDocument fails
  bool pagina_nulla = false;     // FPDF_LoadPage fails
  bool bitmap_nulla = false;     // FPDFBitmap_CreateEx fails
  int attesa_us = 0;             // FPDF_InitLibrary waits this long (to expose overlaps)
};

// Sets the behaviour and empties the record.
void finto_configura(const ConfigFinto* config);
// The calls recorded so far, one per line.
const char* finto_registro();
}
