#pragma once

// The command table: the one door through which the page reaches the native side.

#include <functional>
#include <string>

#include "base/esito.hpp"
#include "lib/argomenti_comando.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::lib {

// The one reply of a call: the compact JSON text of the result ("null" when there is none), or
// the error text.
using Risposta = Esito<std::string>;
using Rispondi = std::function<void(Risposta)>;

// Handles one call from the page; `args` is the call's argument object, whose members the
// command reads on the thread where it runs (an argument error is answered from there too).
// Returns false, without calling `rispondi`, when `nome` is not a command of the table (the
// shell then answers "Command {} not found"). Otherwise `rispondi` is called exactly once,
// possibly later and from another thread.
bool gestisci_comando(const Applicazione& app, const std::string& nome, ArgomentiComando args,
                      Rispondi rispondi);

// Queues a job on the command thread, behind the calls already queued there.
void accoda_sul_thread_comandi(std::function<void()> lavoro);

}  // namespace velmasta::lib
