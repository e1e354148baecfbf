#pragma once

// The desktop facilities that the commands reach through the application handle: the opener
// (GIO's default application, never a shell), the file manager over D-Bus, and notifications.

#include "platform/applicazione.hpp"

namespace velmasta::shell {

// Fills the opener, the file manager and the notifications of `app`. Call on the main loop
// after GTK is initialised, before any copy of the handle is made.
void collega_desktop(Applicazione& app);

}  // namespace velmasta::shell
