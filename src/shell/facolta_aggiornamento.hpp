#pragma once

// What start-up asks of the updater.

namespace velmasta::shell {

// Removes what downloads cut short (the process killed in the middle of one) left beside the
// program file. Only once the single-instance lock is held: no download of this user's program
// is under way then.
void rimuovi_aggiornamenti_interrotti();

}  // namespace velmasta::shell
