#include "shell_prova.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/permessi.hpp"
#include "lib/risorse.hpp"
#include "shell/finestra.hpp"
#include "shell/glib.hpp"
#include "shell/schema.hpp"

namespace velmasta::prova {

ShellProva::ShellProva() : ShellProva(lib::INDIRIZZO_LOCALE, "velmasta://localhost/index.html") {}

ShellProva::ShellProva(std::string_view pagina, const std::string& ingresso)
    : shell_(std::make_unique<shell::ContestoShell>()) {
  if (!gtk_init_check(nullptr, nullptr)) ADD_FAILURE() << "no display";
  shell_->tabella = &lib::tabella_permessi();
  shell_->risorse = lib::risorse_incorporate();
  shell_->pagina = pagina;
  shell_->app.apri_indirizzo = [this](const std::string& indirizzo) -> Esito<void> {
    indirizzi_aperti.push_back(indirizzo);
    return {};
  };
  contesto_ = webkit_web_context_new();
  shell::registra_schema(*shell_, contesto_);
  shell::crea_finestra(*shell_, contesto_, ingresso);
  shell::mostra_finestra(*shell_, true);
  // The page counts as ready once its module script has rendered.
  bool caricata = attendi([this] {
    return esegui("return document.getElementById('root').textContent") == "\"pronto\"";
  });
  EXPECT_TRUE(caricata) << "the test page did not load";
}

ShellProva::~ShellProva() {
  gtk_widget_destroy(GTK_WIDGET(shell_->finestra));
  attendi([] { return false; }, std::chrono::milliseconds(50));
  g_object_unref(contesto_);
}

std::string ShellProva::indirizzo() {
  const char* u = webkit_web_view_get_uri(vista());
  return u ? u : "";
}

std::string ShellProva::esegui(const std::string& corpo) {
  struct Esecuzione {
    bool finita = false;
    Esito<std::string> esito = errore("not finished");
  } e;
  webkit_web_view_call_async_javascript_function(
      vista(), corpo.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* vista, GAsyncResult* risultato, gpointer dati) {
        auto& e = *static_cast<Esecuzione*>(dati);
        GError* errore_g = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(vista),
                                                                            risultato, &errore_g);
        if (v == nullptr) {
          e.esito = errore(shell::testo_errore(errore_g));
          g_clear_error(&errore_g);
        } else {
          shell::TestoG json(jsc_value_to_json(v, 0));
          e.esito = std::string(json ? json.get() : "undefined");
          g_object_unref(v);
        }
        e.finita = true;
      },
      &e);
  if (!attendi([&] { return e.finita; })) return "errore: the script did not end in time";
  return e.esito ? *e.esito : "errore: " + e.esito.error();
}

bool ShellProva::attendi(const std::function<bool()>& fatto, std::chrono::milliseconds limite) {
  const auto fine = std::chrono::steady_clock::now() + limite;
  while (!fatto()) {
    if (std::chrono::steady_clock::now() >= fine) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

struct ServerPagine::Stato {
  shell::Oggetto<SoupServer> server;
  int serratura = -1;
  bool in_ascolto = false;
};

namespace {

// A fixed port belongs to the whole machine, not to one build folder: the runs of this suite
// listen there in turn, each holding a lock on a file named after the port, always in /tmp (a
// run may have a TMPDIR of its own). The end-to-end tests take the same file
// (tests/e2e/supporto.mjs). The lock is waited for however long another run holds it. A file
// that another user made opens for reading only, which is enough for the lock. The descriptor
// that holds the lock, or -1 and why not.
int prendi_porta(unsigned porta, std::string& perche) {
  const std::string nome = "/tmp/velmasta-porta-" + std::to_string(porta) + ".lock";
  int fd = ::open(nome.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = ::open(nome.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    perche = nome + ": " + std::strerror(errno);
    return -1;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    perche = nome + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ServerPagine::ServerPagine(unsigned porta) : stato_(std::make_unique<Stato>()) {
  stato_->server.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
  soup_server_add_handler(
      stato_->server.get(), nullptr,
      [](SoupServer*, SoupServerMessage* messaggio, const char* percorso, GHashTable*,
         gpointer dati) {
        auto& richieste = static_cast<ServerPagine*>(dati)->richieste;
        richieste.emplace_back(percorso);
        const std::string chiave = std::string(percorso) == "/" ? "/index.html" : percorso;
        auto contenuto = lib::cerca_risorsa(lib::risorse_incorporate(), chiave);
        if (!contenuto) {
          soup_server_message_set_status(messaggio, 404, nullptr);
          return;
        }
        const std::string tipo(lib::tipo_media(chiave));
        soup_server_message_set_status(messaggio, 200, nullptr);
        soup_server_message_set_response(messaggio, tipo.c_str(), SOUP_MEMORY_STATIC,
                                         contenuto->data(), contenuto->size());
      },
      this, nullptr);
  std::string perche;
  stato_->serratura = prendi_porta(porta, perche);
  if (stato_->serratura < 0) {
    ADD_FAILURE() << "cannot take the lock on port " << porta << ": " << perche;
    return;
  }
  GError* errore_g = nullptr;
  shell::Oggetto<GInetAddress> locale(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  shell::Oggetto<GSocketAddress> indirizzo(g_inet_socket_address_new(locale.get(), porta));
  stato_->in_ascolto = soup_server_listen(stato_->server.get(), indirizzo.get(),
                                          SoupServerListenOptions{}, &errore_g);
  if (g_error_matches(errore_g, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) {
    // Every run of this suite waits for the lock first: what holds the port is something else.
    ADD_FAILURE() << "127.0.0.1:" << porta
                  << " is taken by another program, not by a run of these tests";
  } else if (!stato_->in_ascolto) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1:" << porta << ": "
                  << shell::testo_errore(errore_g);
  }
  g_clear_error(&errore_g);
}

ServerPagine::~ServerPagine() {
  soup_server_disconnect(stato_->server.get());
  // The port is free again before another run is let in.
  if (stato_->serratura >= 0) ::close(stato_->serratura);
}

bool ServerPagine::in_ascolto() const { return stato_->in_ascolto; }

}  // namespace velmasta::prova
