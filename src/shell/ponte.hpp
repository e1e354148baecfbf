#pragma once

// The bridge: the page posts {"cmd", "args"} as JSON text to the script message handler
// "velmasta"; every message is answered with the JS string {"ok": REPLY} or {"err": "TEXT"}.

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
