/*
 * Serves the embedded assets to the web view under the custom scheme. registra_schema registers
 * servi as the scheme's handler and marks the scheme secure and CORS-enabled. servi looks each
 * request up in shell.risorse. A found asset gets a 200 response with the content policy, type and
 * nosniff headers; any other request fails with a not-found error.
 */
#include "shell/schema.hpp"

#include <gio/gio.h>

#include <string>

#include "shell/glib.hpp"

namespace velmasta::shell {
namespace {

void rifiuta(WebKitURISchemeRequest* richiesta, const std::string& testo) {
  // Every failure is reported as G_IO_ERROR_NOT_FOUND with the given text, and the GError is freed
  // after WebKit has been told.
  ErroreG e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, testo.c_str()));
  webkit_uri_scheme_request_finish_error(richiesta, e.get());
}

void servi(WebKitURISchemeRequest* richiesta, gpointer dati) {
  const auto& shell = *static_cast<ContestoShell*>(dati);
  const std::string indirizzo = webkit_uri_scheme_request_get_uri(richiesta);
  // One host only: a page on another host of the scheme would be another origin.
  if (!indirizzo.starts_with(lib::INDIRIZZO_LOCALE)) {
    rifiuta(richiesta, "not found: " + indirizzo);
    return;
  }
  // The request's path is the key for cerca_risorsa; when no asset matches, the error names the
  // path.
  const std::string percorso = webkit_uri_scheme_request_get_path(richiesta);
  auto contenuto = lib::cerca_risorsa(shell.risorse, percorso);
  if (!contenuto) {
    rifiuta(richiesta, "not found: " + percorso);
    return;
  }
  // The assets live as long as the program: no copy.
  Oggetto<GInputStream> flusso(g_memory_input_stream_new_from_data(
      contenuto->data(), static_cast<gssize>(contenuto->size()), nullptr));
  // The length is given up front as the asset's size.
  Oggetto<WebKitURISchemeResponse> risposta(
      webkit_uri_scheme_response_new(flusso.get(), static_cast<gint64>(contenuto->size())));
  // The media type is derived from the path and set both on the response and as a header.
  const std::string tipo(lib::tipo_media(percorso));
  webkit_uri_scheme_response_set_content_type(risposta.get(), tipo.c_str());
  webkit_uri_scheme_response_set_status(risposta.get(), 200, nullptr);
  SoupMessageHeaders* intestazioni = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string politica(lib::POLITICA_CONTENUTI);
  soup_message_headers_append(intestazioni, "Content-Security-Policy", politica.c_str());
  soup_message_headers_append(intestazioni, "Content-Type", tipo.c_str());
  // nosniff holds the browser to the declared type instead of guessing one from the bytes.
  soup_message_headers_append(intestazioni, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(risposta.get(), intestazioni);  // takes it
  webkit_uri_scheme_request_finish_with_response(richiesta, risposta.get());
}

}  // namespace

void registra_schema(ContestoShell& shell, WebKitWebContext* contesto) {
  // servi receives &shell with no destroy notify, so the ContestoShell must outlive the web
  // context.
  webkit_web_context_register_uri_scheme(contesto, SCHEMA, servi, &shell, nullptr);
  WebKitSecurityManager* sicurezza = webkit_web_context_get_security_manager(contesto);
  // The scheme is treated as secure like https, and CORS requests are allowed on it.
  webkit_security_manager_register_uri_scheme_as_secure(sicurezza, SCHEMA);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sicurezza, SCHEMA);
}

}  // namespace velmasta::shell
