// The first page of a PDF rendered with poppler and cairo, where no PDFium library loads.

#include <cairo.h>
#include <poppler/glib/poppler.h>

#include <memory>
#include <mutex>

#include "contenuto/pagina.hpp"
#include "contenuto/pdf.hpp"
#include "contenuto/silenzio.hpp"

namespace velmasta::contenuto {

namespace {

// These deleters release each GObject, GBytes and cairo handle on every return path, the early
// nullopt ones included.
struct RilasciaGObject {
  void operator()(void* o) const { g_object_unref(o); }
};
struct RilasciaBytes {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct RilasciaSuperficie {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct RilasciaCairo {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

std::optional<ImmagineRgb> disegna(PopplerPage* pagina, double larghezza_pt, double altezza_pt,
                                   Misura m) {
  // CAIRO_FORMAT_RGB24 keeps 32 bits per pixel with the top byte unused. A failed create still
  // yields a surface in an error state, so its status is checked here and the unique_ptr destroys
  // it.
  std::unique_ptr<cairo_surface_t, RilasciaSuperficie> superficie(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, m.larghezza, m.altezza));
  if (cairo_surface_status(superficie.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    // The context lives only in this block, so it is destroyed before the surface is flushed and
    // read.
    std::unique_ptr<cairo_t, RilasciaCairo> cr(cairo_create(superficie.get()));
    // Painting white before the page makes its transparent areas opaque white, as the PDFium
    // path's fill does.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // This maps points to pixels. A 612×792 pt page gets m = 1024×1325 from misura_pagina, so the
    // factors are 1024/612 ≈ 1.6732 and 1325/792 ≈ 1.6730.
    cairo_scale(cr.get(), m.larghezza / larghezza_pt, m.altezza / altezza_pt);
    poppler_page_render(pagina, cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  // The flush makes pending drawing visible in the surface's memory before its bytes are read
  // directly.
  cairo_surface_flush(superficie.get());
  const unsigned char* dati = cairo_image_surface_get_data(superficie.get());
  const int stride = cairo_image_surface_get_stride(superficie.get());
  if (dati == nullptr) return std::nullopt;
  ImmagineRgb out{
      m, std::vector<unsigned char>(static_cast<std::size_t>(m.larghezza) * m.altezza * 3)};
  for (int y = 0; y < m.altezza; ++y) {
    // Rows are `stride` bytes apart, which can exceed width × 4, so each row start comes from the
    // stride.
    const auto* riga =
        reinterpret_cast<const uint32_t*>(dati + static_cast<std::size_t>(y) * stride);
    unsigned char* d = out.pixel.data() + static_cast<std::size_t>(y) * m.larghezza * 3;
    for (int x = 0; x < m.larghezza; ++x) {
      // Cairo keeps each pixel as one native 32-bit value 0x00RRGGBB.
      d[x * 3] = static_cast<unsigned char>(riga[x] >> 16);
      d[x * 3 + 1] = static_cast<unsigned char>(riga[x] >> 8);
      d[x * 3 + 2] = static_cast<unsigned char>(riga[x]);
    }
  }
  return out;
}

}  // namespace

std::optional<ImmagineRgb> rendi_con_poppler(std::string_view byte) {
  std::lock_guard<std::mutex> un_pdf_alla_volta(blocco_pdf());
  silenzia_librerie();
  // g_bytes_new_static wraps the caller's bytes without copying. `byte` must therefore outlive the
  // document and page, which are all released before this function returns.
  std::unique_ptr<GBytes, RilasciaBytes> dati(g_bytes_new_static(byte.data(), byte.size()));
  GError* errore = nullptr;
  std::unique_ptr<PopplerDocument, RilasciaGObject> documento(
      poppler_document_new_from_bytes(dati.get(), nullptr, &errore));
  // The error detail is discarded; only a null document or an empty page count decides failure
  // below.
  if (errore != nullptr) g_error_free(errore);
  if (!documento || poppler_document_get_n_pages(documento.get()) <= 0) return std::nullopt;
  std::unique_ptr<PopplerPage, RilasciaGObject> pagina(
      poppler_document_get_page(documento.get(), 0));
  if (!pagina) return std::nullopt;
  double larghezza_pt = 0, altezza_pt = 0;
  poppler_page_get_size(pagina.get(), &larghezza_pt, &altezza_pt);
  // The size is narrowed to float so the pixel size is computed as on the PDFium path.
  auto misura = misura_pagina(static_cast<float>(larghezza_pt), static_cast<float>(altezza_pt));
  if (!misura) return std::nullopt;
  return disegna(pagina.get(), larghezza_pt, altezza_pt, *misura);
}

}  // namespace velmasta::contenuto
