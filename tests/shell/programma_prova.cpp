/*
 * Runs the program and its helpers as child processes and talks to them over the session bus.
 * ProgrammaProva starts the program with HOME and the XDG folders moved into a test folder, sends
 * its standard error to a file, and reaps it on exit or in its destructor. TrayFinto starts a
 * helper whose standard output lines are polled, and after stopping it waits for the bus to
 * release the tray name. The tray functions read and click the program's menu, and
 * NotificheOsservate records the title and text of every Notify call, guarded by a mutex shared
 * with the bus's worker thread.
 */
#include "programma_prova.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace velmasta::prova {
namespace {

constexpr const char* MENU = "/org/ayatana/NotificationItem/velmasta/Menu";
// For a call on the session bus, in ms: generous, since the program's main loop may be busy for
// long on a loaded machine; a call to a name not there yet fails at once all the same.
constexpr int ATTESA_BUS = 120'000;

GDBusConnection* bus() {
  // One connection per process, opened on first use. A null connection is handed to the calls,
  // which then fail.
  static GDBusConnection* connessione = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return connessione;
}

// The entries of the tray menu: dbusmenu id and label.
std::vector<std::pair<int, std::string>> leggi_menu() {
  std::vector<std::pair<int, std::string>> voci;
  // Asks for the whole layout (depth -1) from item 0 with no property filter. Without auto-start,
  // a program that is not running yet makes the call fail at once.
  GVariant* r = g_dbus_connection_call_sync(
      bus(), "com.velmasta.app", MENU, "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, ATTESA_BUS, nullptr, nullptr);
  if (r == nullptr) return voci;
  // The reply's second child is the root item; its third child is the list of top-level entries,
  // each wrapped in a variant. Deeper levels are not read.
  GVariant* radice = g_variant_get_child_value(r, 1);
  GVariant* figli = g_variant_get_child_value(radice, 2);
  for (gsize i = 0; i < g_variant_n_children(figli); ++i) {
    GVariant* figlio = g_variant_get_variant(g_variant_get_child_value(figli, i));
    gint32 id;
    GVariant* proprieta;
    g_variant_get_child(figlio, 0, "i", &id);
    proprieta = g_variant_get_child_value(figlio, 1);
    const char* etichetta = nullptr;
    // Entries without a label are left out.
    if (g_variant_lookup(proprieta, "label", "&s", &etichetta)) voci.emplace_back(id, etichetta);
    g_variant_unref(proprieta);
    g_variant_unref(figlio);
  }
  g_variant_unref(figli);
  g_variant_unref(radice);
  g_variant_unref(r);
  return voci;
}

}  // namespace

bool attendi_che(const std::function<bool()>& fatto, std::chrono::milliseconds limite) {
  const auto fine = std::chrono::steady_clock::now() + limite;
  // The condition is tested before the deadline, so a condition that becomes true at the last poll
  // still counts. Polls come every 50 ms.
  while (!fatto()) {
    if (std::chrono::steady_clock::now() >= fine) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

ProgrammaProva::~ProgrammaProva() {
  // A pid of -1 or less means the child was already reaped. Otherwise it is killed outright and
  // waited for, so no zombie is left.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::filesystem::path ProgrammaProva::cartella_dati() const {
  return casa_ / "dati" / "com.velmasta.app";
}

void ProgrammaProva::avvia(const std::vector<std::string>& argomenti,
                           const std::vector<std::string>& ambiente_in_piu) {
  std::filesystem::create_directories(casa_ / "run");
  // The runtime folder is limited to its owner.
  std::filesystem::permissions(casa_ / "run", std::filesystem::perms::owner_all);
  std::vector<std::string> ambiente;
  // The inherited environment is kept except HOME and every XDG_ variable, which are pointed into
  // the test folder instead. Extra entries come last.
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (!v.starts_with("HOME=") && !v.starts_with("XDG_")) ambiente.push_back(v);
  }
  ambiente.push_back("HOME=" + casa_.radice().string());
  ambiente.push_back("XDG_DATA_HOME=" + (casa_ / "dati").string());
  ambiente.push_back("XDG_CONFIG_HOME=" + (casa_ / "config").string());
  ambiente.push_back("XDG_CACHE_HOME=" + (casa_ / "cache").string());
  ambiente.push_back("XDG_RUNTIME_DIR=" + (casa_ / "run").string());
  for (const auto& v : ambiente_in_piu) ambiente.push_back(v);
  std::vector<char*> envp;
  // envp and argv point into the strings' buffers, which outlive posix_spawn as locals of this
  // function.
  for (auto& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_testi{VELMASTA_PROGRAMMA};
  argv_testi.insert(argv_testi.end(), argomenti.begin(), argomenti.end());
  std::vector<char*> argv;
  for (auto& a : argv_testi) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A counter shared by all instances gives each launch in the process its own error file, so a
  // relaunch does not overwrite the previous output.
  static int numero = 0;
  file_errori_ = casa_ / ("errori-" + std::to_string(numero++) + ".txt");
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  // In the child, descriptor 2 is opened on the file, truncating it.
  posix_spawn_file_actions_addopen(&azioni, 2, file_errori_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // On failure the assertion returns from this function at once.
  ASSERT_EQ(posix_spawn(&pid_, argv[0], &azioni, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&azioni);
}

std::optional<int> ProgrammaProva::attendi_uscita(std::chrono::milliseconds limite) {
  std::optional<int> codice;
  attendi_che(
      [&] {
        int stato;
        if (::waitpid(pid_, &stato, WNOHANG) != pid_) return false;
        // Marks the child as reaped so the destructor does not signal a pid that may be reused.
        pid_ = -1;
        // A child killed by a signal gives 128 plus the signal number, so SIGKILL (9) gives 137.
        codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : 128 + WTERMSIG(stato);
        return true;
      },
      limite);
  // Empty when the deadline passes first.
  return codice;
}

std::string ProgrammaProva::errori() const { return leggi(file_errori_); }

TrayFinto::TrayFinto(const CartellaProva& casa, std::string modo) : modo_(std::move(modo)) {
  static int numero = 0;
  uscita_ = casa / ("tray-" + modo_ + "-" + std::to_string(numero++) + ".txt");
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  // The helper's standard output goes to this file, which righe rereads from the start on each
  // call.
  posix_spawn_file_actions_addopen(&azioni, 1, uscita_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string programma = VELMASTA_TRAY_FINTO;
  char* argv[] = {programma.data(), modo_.data(), nullptr};
  EXPECT_EQ(posix_spawn(&pid_, argv[0], &azioni, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&azioni);
  // Construction waits until the helper prints a line that is exactly "pronto".
  EXPECT_TRUE(attendi_riga("pronto")) << "the stand-in tray " << modo_ << " did not start";
}

TrayFinto::~TrayFinto() { ferma(); }

std::size_t TrayFinto::righe(const std::string& riga) const {
  std::size_t quante = 0;
  std::istringstream testo(leggi(uscita_));
  // Counts whole lines equal to the text, not substrings.
  for (std::string r; std::getline(testo, r);) quante += r == riga;
  return quante;
}

bool TrayFinto::attendi_riga(const std::string& riga) const {
  return attendi_che([&] { return righe(riga) > 0; });
}

void TrayFinto::ferma() {
  // pid_ is set to -1 after the first stop, so calling ferma again, or the destructor after it,
  // does nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  if (modo_ == "x") return;  // the next one takes the tray's selection over
  // The bus lets go of the name of a connection that closed in its own time.
  EXPECT_TRUE(attendi_che([] {
    GVariant* r = g_dbus_connection_call_sync(
        bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, ATTESA_BUS, nullptr, nullptr);
    // Starts true, so a failed call counts as the name still being owned and polling goes on.
    gboolean ha = TRUE;
    if (r != nullptr) {
      g_variant_get(r, "(b)", &ha);
      g_variant_unref(r);
    }
    return !ha;
  }));
}

std::vector<std::string> voci_del_tray() {
  std::vector<std::string> etichette;
  for (auto& [id, etichetta] : leggi_menu()) etichette.push_back(etichetta);
  return etichette;
}

bool scegli_nel_tray(const std::string& etichetta) {
  // Clicks only the first entry with the label. The result is true even if the click call fails;
  // false means no entry had that label.
  for (auto& [id, e] : leggi_menu()) {
    if (e != etichetta) continue;
    GVariant* r = g_dbus_connection_call_sync(
        bus(), "com.velmasta.app", MENU, "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, ATTESA_BUS, nullptr, nullptr);
    if (r) g_variant_unref(r);
    return true;
  }
  return false;
}

// Shared by the test thread and the GDBus worker thread that runs the filter; ricevute is only
// touched under the mutex.
struct NotificheOsservate::Stato {
  GDBusConnection* monitor = nullptr;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> ricevute;
};

NotificheOsservate::NotificheOsservate() : stato_(new Stato) {
  const char* indirizzo = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (indirizzo == nullptr) {
    ADD_FAILURE() << "no session bus";
    return;
  }
  // A separate connection, since after BecomeMonitor it can only receive.
  stato_->monitor = g_dbus_connection_new_for_address_sync(
      indirizzo,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (stato_->monitor == nullptr) {
    ADD_FAILURE() << "cannot connect to the session bus";
    return;
  }
  g_dbus_connection_add_filter(
      stato_->monitor,
      [](GDBusConnection*, GDBusMessage* m, gboolean entrante, gpointer dati) -> GDBusMessage* {
        // A monitor must never answer: every call it sees is consumed here, so that GDBus
        // does not reply to it (the bus would close the monitor).
        if (!entrante || g_dbus_message_get_message_type(m) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
          return m;
        }
        auto& s = *static_cast<Stato*>(dati);
        GVariant* corpo = g_dbus_message_get_body(m);
        // In a Notify call the fourth and fifth arguments are the summary and the body.
        if (g_strcmp0(g_dbus_message_get_member(m), "Notify") == 0 && corpo != nullptr &&
            g_variant_n_children(corpo) >= 5) {
          const char *titolo = nullptr, *testo = nullptr;
          g_variant_get_child(corpo, 3, "&s", &titolo);
          g_variant_get_child(corpo, 4, "&s", &testo);
          std::lock_guard lock(s.mutex);
          s.ricevute.emplace_back(titolo, testo);
        }
        // The filter owns the message; releasing it and returning null drops it.
        g_object_unref(m);
        return nullptr;
      },
      stato_, nullptr);
  GError* e = nullptr;
  // Only method calls on the notifications interface are watched.
  const char* regole[] = {"type='method_call',interface='org.freedesktop.Notifications'", nullptr};
  GVariant* r = g_dbus_connection_call_sync(
      stato_->monitor, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(^asu)", regole, 0u),
      nullptr, G_DBUS_CALL_FLAGS_NONE, ATTESA_BUS, nullptr, &e);
  if (r == nullptr) {
    ADD_FAILURE() << "cannot watch the session bus: " << (e ? e->message : "");
    g_clear_error(&e);
    return;
  }
  g_variant_unref(r);
}

NotificheOsservate::~NotificheOsservate() {
  if (stato_->monitor) {
    g_dbus_connection_close_sync(stato_->monitor, nullptr, nullptr);
    g_object_unref(stato_->monitor);
  }
  // The bus's worker thread may still be inside the filter: the state is left to the process.
}

std::vector<std::pair<std::string, std::string>> NotificheOsservate::ricevute() {
  std::lock_guard lock(stato_->mutex);
  // A copy is returned under the lock, so callers never share the vector with the worker thread.
  return stato_->ricevute;
}

}  // namespace velmasta::prova
