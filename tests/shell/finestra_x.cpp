/*
 * Looks for the program's window on the X display and asks it to close. cerca_finestre walks the
 * window tree depth first from the root. A window matches when its _NET_WM_PID equals the pid (any
 * pid for 0) and it is at least 820 pixels wide, and the first match stops the walk. Each function
 * opens and closes its own display connection.
 */
#include "shell/finestra_x.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmasta::prova {
namespace {

void cerca_finestre(Display* d, Window w, pid_t pid, std::optional<FinestraX>& trovata) {
  // With True, the atom is only looked up, not created. If no client has set it, nothing can match
  // but the children are still searched.
  Atom pid_atomo = XInternAtom(d, "_NET_WM_PID", True);
  Atom tipo;
  int formato;
  unsigned long n, resto;
  unsigned char* dati = nullptr;
  if (pid_atomo != None &&
      XGetWindowProperty(d, w, pid_atomo, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto,
                         &dati) == Success &&
      dati != nullptr && n == 1) {
    const auto suo = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(dati));
    XWindowAttributes a;
    // The match is recorded before the children are visited, so a matching parent wins over its
    // descendants.
    if ((pid == 0 || suo == pid) && XGetWindowAttributes(d, w, &a) && a.width >= 820) {
      trovata = FinestraX{w, a.map_state == IsViewable};
    }
  }
  if (dati) XFree(dati);
  Window radice, padre, *figli = nullptr;
  unsigned int quanti = 0;
  if (XQueryTree(d, w, &radice, &padre, &figli, &quanti)) {
    for (unsigned int i = 0; i < quanti && !trovata; ++i) cerca_finestre(d, figli[i], pid, trovata);
    if (figli) XFree(figli);
  }
}

}  // namespace

std::optional<FinestraX> finestra_di(pid_t pid) {
  // A window may vanish while the tree is walked: its errors are not the test's.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  std::optional<FinestraX> trovata;
  cerca_finestre(d, DefaultRootWindow(d), pid, trovata);
  XCloseDisplay(d);
  return trovata;
}

void chiudi_finestra(unsigned long id) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // The client message carries the close request the window manager would send, with the current
  // time.
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, id, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
}

}  // namespace velmasta::prova
