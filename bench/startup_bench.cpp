// Start-up of the program against a bare WebKitGTK program, under a virtual display: from the
// start of each process until a poll of the page every 10 ms first finds something rendered in
// #root. Each sample is a fresh process; medians of the samples of one run.
//
//   startup_bench [records in the search index, default 100000] [samples, default 5]

#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/dati_prova.hpp"
#include "lib/avvio_app.hpp"
#include "shell/app.hpp"

// The children inherit this environment through posix_spawn, so they see the HOME and XDG
// variables that main sets.
extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using Orologio = std::chrono::steady_clock;

// Set as the first statement of main in every process, so each sample counts from main's start in
// the child.
Orologio::time_point INIZIO;

// True only when #root exists and holds at least one child element.
constexpr const char* RENDERIZZATO =
    "(() => { const r = document.getElementById('root'); return !!r && r.childElementCount > 0; "
    "})()";

// Polls `vista` every 10 ms; the first time #root holds something, prints the milliseconds
// since the process started and ends it.
void sonda(WebKitWebView* vista) {
  // Static, so it is shared by every timer tick. A tick that finds an evaluation still pending
  // skips, keeping at most one evaluation outstanding.
  static bool in_corso = false;
  g_timeout_add(
      10,
      [](gpointer dati) -> gboolean {
        if (in_corso) return G_SOURCE_CONTINUE;
        in_corso = true;
        // The evaluation is asynchronous. Its callback clears in_corso so that the next tick may
        // evaluate again.
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(dati), RENDERIZZATO, -1, nullptr, nullptr, nullptr,
            [](GObject* v, GAsyncResult* r, gpointer) {
              in_corso = false;
              JSCValue* valore =
                  webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(v), r, nullptr);
              // A null result, or false, just waits for a later tick.
              if (valore != nullptr && jsc_value_to_boolean(valore)) {
                const auto ms =
                    std::chrono::duration<double, std::milli>(Orologio::now() - INIZIO).count();
                // The milliseconds go to standard output, which campione reads through the pipe.
                // termina_processo(0) follows.
                std::printf("%.1f\n", ms);
                velmasta::lib::termina_processo(0);
              }
              if (valore != nullptr) g_object_unref(valore);
            },
            nullptr);
        // The timer stays installed until the process ends.
        return G_SOURCE_CONTINUE;
      },
      vista);
}

int programma() {
  char nome[] = "velmasta";
  char* argv[] = {nome, nullptr};
  // The shell gets a single argument, the program name, and a hook whose view is handed to the
  // probe.
  return velmasta::shell::run(1, argv, [](velmasta::shell::ContestoShell& s) { sonda(s.vista); });
}

// The bare program: one window, one view, a one-line page from a custom scheme.
int nudo() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* contesto = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(
      contesto, "nudo",
      [](WebKitURISchemeRequest* richiesta, gpointer) {
        // #root already holds a paragraph, so the probe succeeds as soon as this page has loaded.
        static const char PAGINA[] = "<div id=\"root\"><p>pronto</p></div>";
        GInputStream* s = g_memory_input_stream_new_from_data(PAGINA, sizeof PAGINA - 1, nullptr);
        // The length leaves out the array's terminating NUL.
        webkit_uri_scheme_request_finish(richiesta, s, sizeof PAGINA - 1, "text/html");
        g_object_unref(s);
      },
      nullptr, nullptr);
  GtkWidget* finestra = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(finestra), 1000, 700);
  GtkWidget* vista = webkit_web_view_new_with_context(contesto);
  gtk_container_add(GTK_CONTAINER(finestra), vista);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), "nudo://localhost/index.html");
  gtk_widget_show_all(finestra);
  sonda(WEBKIT_WEB_VIEW(vista));
  gtk_main();
  return 0;
}

// The index is a JSON array of `records` PDF entries, drawn from seed 7, so every run writes the
// same index. The number in each name keeps names distinct. Sizes are below 1 MiB.
void scrivi_indice(const stdfs::path& dati, std::size_t records) {
  stdfs::create_directories(dati);
  std::ofstream f(dati / "indice_ricerca.json", std::ios::binary);
  velmasta::bench::Casuale caso(7);
  f << '[';
  for (std::size_t i = 0; i < records; ++i) {
    const std::string nome =
        std::string(velmasta::bench::parola(caso)) + " " + std::to_string(i) + ".pdf";
    // Only the first element goes without a leading comma.
    f << (i ? "," : "") << R"({"path":"/home/prova/Documenti/)" << nome << R"(","name":")" << nome
      << R"(","extension":"pdf","size":)" << caso.sotto(1 << 20) << R"(,"modified":1700000000})";
  }
  f << ']';
}

// One sample: this program again in `modo`; the milliseconds it printed.
double campione(const char* se_stesso, const char* modo) {
  int tubo[2];
  if (pipe(tubo) != 0) std::exit(1);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  // The child's standard output becomes the pipe's write end, and its copy of the read end is
  // closed.
  posix_spawn_file_actions_adddup2(&azioni, tubo[1], 1);
  posix_spawn_file_actions_addclose(&azioni, tubo[0]);
  std::string a0 = se_stesso, a1 = modo;
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, se_stesso, &azioni, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&azioni);
  // The parent closes its write end so that read reaches end of file once the child exits.
  // Otherwise the loop would wait forever.
  close(tubo[1]);
  std::string uscita;
  char buf[256];
  for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;) uscita.append(buf, n);
  close(tubo[0]);
  int stato = 0;
  // The exit status is not looked at; only the printed number counts.
  waitpid(pid, &stato, 0);
  if (uscita.empty()) {
    std::fprintf(stderr, "startup_bench: the %s sample printed nothing\n", modo);
    std::exit(1);
  }
  // For output "412.3\n", stod gives 412.3.
  return std::stod(uscita);
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For {3,1,2} the result is 2. For {4,1,3,2} it is (2+3)/2 = 2.5.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  INIZIO = Orologio::now();
  const std::string modo = argc > 1 ? argv[1] : "";
  // The child modes are handled before anything else, so the samples skip the display check and
  // the setup.
  if (modo == "--programma") return programma();
  if (modo == "--nudo") return nudo();

  // With no display, the process replaces itself with VELMASTA_SESSIONE, passing its own path and
  // arguments. execv returns only on failure.
  if (std::getenv("DISPLAY") == nullptr) {
    // A display and a session bus of its own, as the graphical tests have.
    std::vector<char*> a{const_cast<char*>(VELMASTA_SESSIONE), argv[0]};
    for (int i = 1; i < argc; ++i) a.push_back(argv[i]);
    a.push_back(nullptr);
    execv(VELMASTA_SESSIONE, a.data());
    std::perror("startup_bench: cannot start the graphical session");
    return 1;
  }
  // argv[1] means a record count here, because the modes have already been handled above.
  const std::size_t records = argc > 1 ? std::stoul(argv[1]) : 100000;
  const int campioni = argc > 2 ? std::stoi(argv[2]) : 5;

  // A new temporary home gives every sample the same configuration, holding only the generated
  // index.
  char modello[] = "/tmp/startup-bench-XXXXXX";
  const stdfs::path casa = mkdtemp(modello);
  setenv("HOME", casa.c_str(), 1);
  setenv("XDG_DATA_HOME", (casa / "dati").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (casa / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (casa / "cache").c_str(), 1);
  stdfs::create_directories(casa / "run");
  // The runtime folder is given owner-only permissions (0700).
  stdfs::permissions(casa / "run", stdfs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (casa / "run").c_str(), 1);
  // The index goes under XDG_DATA_HOME, in the com.velmasta.app folder.
  scrivi_indice(casa / "dati" / "com.velmasta.app", records);

  std::vector<double> programma_ms, nudo_ms;
  // The two programs alternate sample by sample, each sample a freshly spawned process.
  for (int i = 0; i < campioni; ++i) {
    programma_ms.push_back(campione(argv[0], "--programma"));
    nudo_ms.push_back(campione(argv[0], "--nudo"));
  }
  stdfs::remove_all(casa);
  const double p = mediana(programma_ms), n = mediana(nudo_ms);
  std::printf("program start-up to first screen (index of %zu records): %.1f ms\n", records, p);
  std::printf("bare web view start-up to its page: %.1f ms\n", n);
  std::printf("startup/bare-webview wall ratio: %.2f\n", p / n);
  return 0;
}
