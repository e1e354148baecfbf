// Rendering the first page of a PDF through a PDFium library loaded at run time. The library
// is loaded, initialised, used, shut down and unloaded within each call.

#include <utility>

#include "contenuto/pagina.hpp"
#include "contenuto/pdf.hpp"
#include "contenuto/pdfium_api.hpp"
#include "platform/lettura.hpp"
#include "platform/libreria.hpp"

namespace velmasta::contenuto {

namespace {

using namespace pdfium;

// The functions used, under their exported names.
struct Api {
  void (*FPDF_InitLibrary)();
  void (*FPDF_DestroyLibrary)();
  void* (*FPDF_LoadCustomDocument)(AccessoFile*, const char*);
  void (*FPDF_CloseDocument)(void*);
  void* (*FPDFDOC_InitFormFillEnvironment)(void*, InfoModuli*);
  void (*FPDFDOC_ExitFormFillEnvironment)(void*);
  int (*FPDF_GetFormType)(void*);
  int (*FPDF_GetPageCount)(void*);
  void* (*FPDF_LoadPage)(void*, int);
  void (*FPDF_ClosePage)(void*);
  float (*FPDF_GetPageWidthF)(void*);
  float (*FPDF_GetPageHeightF)(void*);
  void* (*FPDFBitmap_CreateEx)(int, int, int, void*, int);
  void (*FPDFBitmap_FillRect)(void*, int, int, int, int, unsigned long);
  void (*FPDF_RenderPageBitmap)(void*, void*, int, int, int, int, int, int);
  void (*FPDF_FFLDraw)(void*, void*, void*, int, int, int, int, int, int);
  void* (*FPDFBitmap_GetBuffer)(void*);
  int (*FPDFBitmap_GetStride)(void*);
  int (*FPDFBitmap_GetHeight)(void*);
  int (*FPDFBitmap_GetWidth)(void*);
  int (*FPDFBitmap_GetFormat)(void*);
  void (*FPDFBitmap_Destroy)(void*);
};

// The pointer is stored even when null, so only the returned bool tells whether the symbol exists.
template <class F>
bool lega(const libreria::LibreriaDinamica& lib, const char* nome, F& funzione) {
  void* p = lib.simbolo(nome);
  funzione = reinterpret_cast<F>(p);
  return p != nullptr;
}

// `#f` looks each field up under its own exported name. Because `&&` stops at the first missing
// symbol, the later fields keep the zeros from `Api{}`.
#define VELMASTA_LEGA(f) lega(lib, #f, api.f)
// A candidate counts only when it exports every function.
bool risolvi(const libreria::LibreriaDinamica& lib, Api& api) {
  return VELMASTA_LEGA(FPDF_InitLibrary) && VELMASTA_LEGA(FPDF_DestroyLibrary) &&
         VELMASTA_LEGA(FPDF_LoadCustomDocument) && VELMASTA_LEGA(FPDF_CloseDocument) &&
         VELMASTA_LEGA(FPDFDOC_InitFormFillEnvironment) &&
         VELMASTA_LEGA(FPDFDOC_ExitFormFillEnvironment) && VELMASTA_LEGA(FPDF_GetFormType) &&
         VELMASTA_LEGA(FPDF_GetPageCount) && VELMASTA_LEGA(FPDF_LoadPage) &&
         VELMASTA_LEGA(FPDF_ClosePage) && VELMASTA_LEGA(FPDF_GetPageWidthF) &&
         VELMASTA_LEGA(FPDF_GetPageHeightF) && VELMASTA_LEGA(FPDFBitmap_CreateEx) &&
         VELMASTA_LEGA(FPDFBitmap_FillRect) && VELMASTA_LEGA(FPDF_RenderPageBitmap) &&
         VELMASTA_LEGA(FPDF_FFLDraw) && VELMASTA_LEGA(FPDFBitmap_GetBuffer) &&
         VELMASTA_LEGA(FPDFBitmap_GetStride) && VELMASTA_LEGA(FPDFBitmap_GetHeight) &&
         VELMASTA_LEGA(FPDFBitmap_GetWidth) && VELMASTA_LEGA(FPDFBitmap_GetFormat) &&
         VELMASTA_LEGA(FPDFBitmap_Destroy);
}
#undef VELMASTA_LEGA

// Runs a release step when the scope ends; declared in acquisition order, so the steps run
// in the reverse order.
template <class F>
class AllUscita {
 public:
  explicit AllUscita(F f) : f_(std::move(f)) {}
  AllUscita(const AllUscita&) = delete;
  AllUscita& operator=(const AllUscita&) = delete;
  // The step runs on every exit, early returns included, which lets `rendi` give up at any stage
  // without leaking.
  ~AllUscita() { f_(); }

 private:
  F f_;
};

// PDFium calls this reader back. It is noexcept with a catch-all so no C++ exception crosses into
// the C library, and a short read returns 0 because the record asks for exactly n bytes.
int leggi_blocco(void* param, unsigned long posizione, unsigned char* dest,
                 unsigned long n) noexcept {
  try {
    auto letti = static_cast<fs::FileLettura*>(param)->leggi_a(posizione, dest, n);
    return letti && *letti == n ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Copies the rendered bytes out, then reads them as R, G, B, A rows and drops the alpha.
std::optional<ImmagineRgb> leggi_bitmap(const Api& api, void* bitmap) {
  const auto* buffer = static_cast<const unsigned char*>(api.FPDFBitmap_GetBuffer(bitmap));
  int stride = api.FPDFBitmap_GetStride(bitmap);
  int righe = api.FPDFBitmap_GetHeight(bitmap);
  if (buffer == nullptr || stride <= 0 || righe <= 0) return std::nullopt;
  // The whole buffer (stride × rows) is copied before the size checks, so the loop below indexes
  // only the copy.
  std::vector<unsigned char> copia(buffer, buffer + static_cast<std::size_t>(stride) * righe);
  int formato = api.FPDFBitmap_GetFormat(bitmap);
  int w = api.FPDFBitmap_GetWidth(bitmap);
  int h = api.FPDFBitmap_GetHeight(bitmap);
  // Width and height are checked against the copied rows and stride so the loop cannot read past
  // the copy. For example, w = 1024 needs a stride of at least 4096.
  if (formato != FORMATO_BGRA || w <= 0 || h <= 0 || h > righe ||
      static_cast<long long>(w) * 4 > stride) {
    return std::nullopt;
  }
  ImmagineRgb out{{w, h}, std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    const unsigned char* s = copia.data() + static_cast<std::size_t>(y) * stride;
    unsigned char* d = out.pixel.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      // FLAG_RENDERING asks for R, G, B, A byte order, so bytes 0–2 of each pixel are already R,
      // G, B; byte 3, the alpha, is dropped.
      d[x * 3] = s[x * 4];
      d[x * 3 + 1] = s[x * 4 + 1];
      d[x * 3 + 2] = s[x * 4 + 2];
    }
  }
  return out;
}

std::optional<ImmagineRgb> rendi(const Api& api, const std::filesystem::path& pdf) {
  // The destroy registered next runs last of all the guards, since it is declared first.
  api.FPDF_InitLibrary();
  AllUscita chiudi_libreria([&] { api.FPDF_DestroyLibrary(); });

  auto file = fs::FileLettura::apri(pdf);
  if (!file) return std::nullopt;
  // `file` is declared before the document guard, so it is destroyed after the document closes and
  // the reader's `param` stays valid whenever PDFium reads.
  AccessoFile accesso{static_cast<unsigned long>(file->dimensione()), leggi_blocco, &*file};
  void* documento = api.FPDF_LoadCustomDocument(&accesso, nullptr);
  if (documento == nullptr) return std::nullopt;
  AllUscita chiudi_documento([&] { api.FPDF_CloseDocument(documento); });

  // The record must outlive the form handle.
  InfoModuli info{};
  info.versione = VERSIONE_MODULI;
  // A form environment is kept only when the document has forms. If FPDF_GetFormType reports 0,
  // the environment is exited at once and the form drawing below is skipped.
  void* moduli = api.FPDFDOC_InitFormFillEnvironment(documento, &info);
  if (moduli != nullptr && api.FPDF_GetFormType(documento) == 0) {
    api.FPDFDOC_ExitFormFillEnvironment(moduli);
    moduli = nullptr;
  }
  // The guard tests `moduli` when it runs, so an environment already exited above is not exited
  // twice.
  AllUscita chiudi_moduli([&] {
    if (moduli != nullptr) api.FPDFDOC_ExitFormFillEnvironment(moduli);
  });

  // A page count of zero or less means there is no page to render.
  if (api.FPDF_GetPageCount(documento) <= 0) return std::nullopt;
  void* pagina = api.FPDF_LoadPage(documento, 0);
  if (pagina == nullptr) return std::nullopt;
  AllUscita chiudi_pagina([&] { api.FPDF_ClosePage(pagina); });

  float larghezza_pt = api.FPDF_GetPageWidthF(pagina);
  float altezza_pt = api.FPDF_GetPageHeightF(pagina);
  auto misura = misura_pagina(larghezza_pt, altezza_pt);
  if (!misura) return std::nullopt;
  const int w = misura->larghezza;
  const int h = misura->altezza;
  // Passing a null buffer with stride 0 lets PDFium allocate the bitmap memory itself.
  void* bitmap = api.FPDFBitmap_CreateEx(w, h, FORMATO_BGRA, nullptr, 0);
  if (bitmap == nullptr) return std::nullopt;
  AllUscita distruggi_bitmap([&] { api.FPDFBitmap_Destroy(bitmap); });

  // Opaque white goes down first so transparent page areas come out white, as on the poppler path.
  api.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, BIANCO_OPACO);
  api.FPDF_RenderPageBitmap(bitmap, pagina, 0, 0, w, h, 0, FLAG_RENDERING);
  // Form fields are drawn over the rendered page at the same size and with the same flags.
  if (moduli != nullptr) api.FPDF_FFLDraw(moduli, bitmap, pagina, 0, 0, w, h, 0, FLAG_RENDERING);
  // The bitmap is read before its guard destroys it. The guards then close the page, forms,
  // document, file and library, in that order.
  return leggi_bitmap(api, bitmap);
}

}  // namespace

PaginaPdfium rendi_con_pdfium(const std::filesystem::path& pdf,
                              const std::vector<std::filesystem::path>& candidati) {
  // The lock spans loading, rendering and unloading, so two calls can never overlap PDFium's
  // set-up and tear-down.
  std::lock_guard<std::mutex> un_pdf_alla_volta(blocco_pdf());
  for (const auto& candidato : candidati) {
    auto lib = libreria::LibreriaDinamica::carica(candidato);
    // A candidate that fails to load, or lacks any function, is skipped and the next one is tried.
    if (!lib) continue;
    Api api{};
    if (!risolvi(*lib, api)) continue;
    // The library is unloaded when `lib` goes, after the shutdown inside `rendi`.
    return PaginaPdfium{true, rendi(api, pdf)};
  }
  // No candidate loaded, so `libreria` stays false and the caller falls back to poppler.
  return PaginaPdfium{};
}

std::vector<std::filesystem::path> candidati_pdfium() {
  std::vector<std::filesystem::path> candidati;
  // Without a known program folder, only the bare name remains.
  if (auto cartella = libreria::cartella_eseguibile()) {
    candidati.push_back(*cartella / "libpdfium.so");
    candidati.push_back(*cartella / "pdfium" / "libpdfium.so");
  }
  // A bare file name leaves the lookup to the dynamic loader's standard search.
  candidati.emplace_back("libpdfium.so");
  return candidati;
}

}  // namespace velmasta::contenuto
