// The stand-in PDFium library. A page renders as white with a red top-left quarter; form
// fields draw a blue bottom-left quarter. Handles are the addresses of the objects below, and
// every call names the handles it received, so a wrong handle shows in the record.

#include "contenuto/pdfium_finto.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contenuto/pdfium_api.hpp"

using velmasta::contenuto::pdfium::AccessoFile;
using velmasta::contenuto::pdfium::InfoModuli;

namespace {

// Each pixel takes four bytes at offset y·stride + x·4, and `byte` holds stride·h bytes.
struct Bitmap {
  int w = 0, h = 0, stride = 0;
  std::vector<unsigned char> byte;
};

// Guards `config`, `registro`, `copia_registro` and `inizializzata`; the per-thread objects below
// need no lock.
std::mutex blocco;
// Set by `finto_configura`; each exported function answers with one of its fields.
ConfigFinto config;
// One newline-ended line per call, emptied by `finto_configura`.
std::string registro;
// `finto_registro` returns a pointer into this copy, valid until the next call reassigns it.
std::string copia_registro;
// Set from `FPDF_InitLibrary` until `FPDF_DestroyLibrary`; an init while it is set is recorded as
// SOVRAPPOSTO.
bool inizializzata = false;
// Per thread, so that overlapping calls (the fault the tests look for) are recorded rather
// than crash the stand-in.
thread_local int documento = 0, pagina = 0, moduli = 0;
// One bitmap per thread. Every bitmap call acts on it whatever handle it gets, and names that
// handle only in the record.
thread_local Bitmap bitmap;

// Appending under the lock keeps lines from different threads whole.
void annota(const std::string& riga) {
  std::lock_guard<std::mutex> g(blocco);
  registro += riga + "\n";
}

// Compares with the calling thread's objects. For example, the handle from `FPDF_LoadPage` passed
// to `FPDF_ClosePage` records "FPDF_ClosePage pagina".
std::string nome(const void* h) {
  if (h == &documento) return "documento";
  if (h == &pagina) return "pagina";
  if (h == &moduli) return "moduli";
  if (h == &bitmap) return "bitmap";
  return h == nullptr ? "nullo" : "sconosciuto";
}

// Each number gets a leading space: {10, 20} gives " 10 20".
std::string interi(std::initializer_list<long long> v) {
  std::string s;
  for (long long x : v) s += " " + std::to_string(x);
  return s;
}

// Clips only at the right and bottom edges; after `FPDFBitmap_Destroy` both sizes are 0, so
// nothing is written.
void riempi(int x0, int y0, int w, int h, const unsigned char rgba[4]) {
  Bitmap& b = bitmap;
  for (int y = y0; y < y0 + h && y < b.h; ++y) {
    for (int x = x0; x < x0 + w && x < b.w; ++x) {
      std::memcpy(&b.byte[static_cast<std::size_t>(y) * b.stride + x * 4], rgba, 4);
    }
  }
}

// Byte order by the flags: 0x10 asks for R, G, B, A; otherwise B, G, R, A.
void colore(unsigned r, unsigned g, unsigned b, int flags, unsigned char out[4]) {
  // With flags 0x10, red gives 255,0,0,255; otherwise it gives 0,0,255,255. Alpha is always 255
  // here.
  bool rgba = (flags & 0x10) != 0;
  out[0] = static_cast<unsigned char>(rgba ? r : b);
  out[1] = static_cast<unsigned char>(g);
  out[2] = static_cast<unsigned char>(rgba ? b : r);
  out[3] = 255;
}

}  // namespace

extern "C" {

// Copies the whole struct and clears the record, but leaves `inizializzata` and the per-thread
// bitmap as they are.
void finto_configura(const ConfigFinto* c) {
  std::lock_guard<std::mutex> g(blocco);
  config = *c;
  registro.clear();
}

// The copy gives the caller a snapshot that later appends from other threads do not change.
const char* finto_registro() {
  std::lock_guard<std::mutex> g(blocco);
  copia_registro = registro;
  return copia_registro.c_str();
}

// The flag is read and set in one locked step. An unmatched second init, overlapping or
// sequential, is therefore caught, and the wait keeps the flag set longer to widen the window.
void FPDF_InitLibrary() {
  bool gia;
  {
    std::lock_guard<std::mutex> g(blocco);
    gia = inizializzata;
    inizializzata = true;
  }
  annota(gia ? "SOVRAPPOSTO" : "FPDF_InitLibrary");
  if (config.attesa_us > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(config.attesa_us));
}

void FPDF_DestroyLibrary() {
  {
    std::lock_guard<std::mutex> g(blocco);
    inizializzata = false;
  }
  annota("FPDF_DestroyLibrary");
}

// `testa` and `coda` are one byte longer than what is read, so they stay NUL-terminated for
// printing and `strcmp`.
void* FPDF_LoadCustomDocument(AccessoFile* f, const char* password) {
  // Reads through the block reader: the head, the tail, and one block past the end, which
  // must fail.
  char testa[6] = {};
  char coda[7] = {};
  unsigned char scarto[8];
  int ok_testa = f->leggi_blocco(f->param, 0, reinterpret_cast<unsigned char*>(testa), 5);
  int ok_coda = f->lunghezza >= 6 ? f->leggi_blocco(f->param, f->lunghezza - 6,
                                                    reinterpret_cast<unsigned char*>(coda), 6)
                                  : 0;
  // Asks for 5 bytes starting 2 before the end; the reader's answer is recorded so the test can
  // see it refused.
  int oltre = f->leggi_blocco(f->param, f->lunghezza - 2, scarto, 5);
  annota("FPDF_LoadCustomDocument" + interi({static_cast<long long>(f->lunghezza)}) + " " +
         (password == nullptr ? "nessuna" : password) + " " + (ok_testa ? testa : "?") + " " +
         (ok_coda && std::strcmp(coda, "%%EOF\n") == 0 ? "coda" : "?") + interi({oltre}));
  // `documento_nullo` lets tests take the failed-load path.
  return config.documento_nullo ? nullptr : &documento;
}

void FPDF_CloseDocument(void* d) { annota("FPDF_CloseDocument " + nome(d)); }

void* FPDFDOC_InitFormFillEnvironment(void* d, InfoModuli* info) {
  bool vuoto = true;
  // True only when every callback pointer is null.
  for (void* p : info->richiami) vuoto = vuoto && p == nullptr;
  annota("FPDFDOC_InitFormFillEnvironment " + nome(d) + interi({info->versione}) +
         (vuoto ? " vuoto" : " richiami"));
  return config.moduli_nulli ? nullptr : &moduli;
}

void FPDFDOC_ExitFormFillEnvironment(void* m) {
  annota("FPDFDOC_ExitFormFillEnvironment " + nome(m));
}

int FPDF_GetFormType(void* d) {
  annota("FPDF_GetFormType " + nome(d));
  return config.tipo_modulo;
}

int FPDF_GetPageCount(void* d) {
  annota("FPDF_GetPageCount " + nome(d));
  return config.pagine;
}

void* FPDF_LoadPage(void* d, int indice) {
  annota("FPDF_LoadPage " + nome(d) + interi({indice}));
  return config.pagina_nulla ? nullptr : &pagina;
}

void FPDF_ClosePage(void* p) { annota("FPDF_ClosePage " + nome(p)); }

float FPDF_GetPageWidthF(void* p) {
  annota("FPDF_GetPageWidthF " + nome(p));
  return config.larghezza_pt;
}

float FPDF_GetPageHeightF(void* p) {
  annota("FPDF_GetPageHeightF " + nome(p));
  return config.altezza_pt;
}

void* FPDFBitmap_CreateEx(int w, int h, int formato, void* esterno, int stride) {
  annota("FPDFBitmap_CreateEx" + interi({w, h, formato}) + " " +
         (esterno == nullptr ? "nullo" : "buffer") + interi({stride}));
  // The arguments are recorded before this check, so a refused creation still shows in the record.
  if (config.bitmap_nulla || w <= 0 || h <= 0) return nullptr;
  // Rows padded beyond four bytes a pixel, so that a reader ignoring the stride shows.
  bitmap.w = w;
  bitmap.h = h;
  // With w = 1024 the stride is 4160, so a reader stepping 4096 bytes per row drifts by 64 bytes
  // each row.
  bitmap.stride = w * 4 + 64;
  bitmap.byte.assign(static_cast<std::size_t>(bitmap.stride) * h, 0);
  return &bitmap;
}

void FPDFBitmap_FillRect(void* b, int x, int y, int w, int h, unsigned long colore_argb) {
  char esadecimale[16];
  std::snprintf(esadecimale, sizeof esadecimale, "%lx", colore_argb);
  annota("FPDFBitmap_FillRect " + nome(b) + interi({x, y, w, h}) + " " + esadecimale);
  unsigned char c[4];
  // Flags 0 put the bytes in B, G, R order, then the alpha comes from the top byte: 0xFF336699
  // becomes 0x99, 0x66, 0x33, 0xFF.
  colore((colore_argb >> 16) & 0xFF, (colore_argb >> 8) & 0xFF, colore_argb & 0xFF, 0, c);
  c[3] = static_cast<unsigned char>(colore_argb >> 24);
  riempi(x, y, w, h, c);
}

void FPDF_RenderPageBitmap(void* b, void* p, int x, int y, int w, int h, int rotazione, int flags) {
  annota("FPDF_RenderPageBitmap " + nome(b) + " " + nome(p) +
         interi({x, y, w, h, rotazione, flags}));
  unsigned char rosso[4];
  colore(255, 0, 0, flags, rosso);
  // Ignores the position, size and rotation it was given; on a 1024×1449 bitmap it fills columns
  // 0–511 and rows 0–723.
  riempi(0, 0, bitmap.w / 2, bitmap.h / 2, rosso);
}

#ifndef FINTO_INCOMPLETO
// Left out when FINTO_INCOMPLETO is defined, which builds a library without this export.
void FPDF_FFLDraw(void* m, void* b, void* p, int x, int y, int w, int h, int rotazione, int flags) {
  annota("FPDF_FFLDraw " + nome(m) + " " + nome(b) + " " + nome(p) +
         interi({x, y, w, h, rotazione, flags}));
  unsigned char blu[4];
  colore(0, 0, 255, flags, blu);
  // The height h − h/2 reaches the last row for odd heights: for h = 1449 it covers rows 724–1448.
  riempi(0, bitmap.h / 2, bitmap.w / 2, bitmap.h - bitmap.h / 2, blu);
}
#endif

void* FPDFBitmap_GetBuffer(void* b) {
  annota("FPDFBitmap_GetBuffer " + nome(b));
  return bitmap.byte.data();
}

int FPDFBitmap_GetStride(void* b) {
  annota("FPDFBitmap_GetStride " + nome(b));
  return bitmap.stride;
}

int FPDFBitmap_GetHeight(void* b) {
  annota("FPDFBitmap_GetHeight " + nome(b));
  return bitmap.h;
}

int FPDFBitmap_GetWidth(void* b) {
  annota("FPDFBitmap_GetWidth " + nome(b));
  return bitmap.w;
}

int FPDFBitmap_GetFormat(void* b) {
  annota("FPDFBitmap_GetFormat " + nome(b));
  // The same value whatever format `FPDFBitmap_CreateEx` was given.
  return 4;
}

void FPDFBitmap_Destroy(void* b) {
  annota("FPDFBitmap_Destroy " + nome(b));
  // Resets the bitmap so later getters report zero sizes and an empty buffer.
  bitmap = Bitmap{};
}
}
