#pragma once

// Where command bodies run: the command thread (one call at a time, in the order of arrival) or
// a thread of their own (the long commands), and how a failing body still gets its one reply.

#include <functional>

#include "base/esito.hpp"
#include "lib/comandi.hpp"

namespace velmasta::lib {

// Runs a body; an exception that leaves it becomes "errore interno: {}".
Risposta protetto(const std::function<Risposta()>& corpo);

// Hands the reply over; a reply callback that throws does not end the thread that calls it.
void consegna(const Rispondi& rispondi, Risposta risposta);

// Starts `lavoro` on a thread of its own, which is not waited for; the error is the system's.
Esito<void> avvia_compito(std::function<void()> lavoro);

}  // namespace velmasta::lib
