#pragma once

// The bridge. A relay in the top frame, in a script world of the bridge's own, takes what that
// frame's document posts to its window and hands the JSON text {"cmd", "args"} to the shell:
// only those calls are the page's. The handler "velmasta" of the page's world, which every
// frame reaches, tells no frame and is refused every call. Every message is answered with the
// JS string {"ok": REPLY} or {"err": "TEXT"}.

#include <webkit2/webkit2.h>

#include "lib/comandi.hpp"
#include "shell/contesto.hpp"

namespace velmasta::shell {

void installa_ponte(ContestoShell& shell, WebKitUserContentManager* contenuti);

// One call, after the message was read: the origin and permission test, then the command
// handler or the facility.
void smista_chiamata(ContestoShell& shell, const std::string& nome, lib::ArgomentiComando args,
                     const lib::CallerOrigin& origine, lib::Rispondi rispondi);

}  // namespace velmasta::shell
