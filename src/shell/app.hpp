#pragma once

#include <functional>

#include "shell/contesto.hpp"

namespace velmasta::shell {

// Builds and runs the program: the single-instance lock, the context on its 8 MiB thread, the
// window, the setup hook and the event loop. Returns the process's exit code. `pronto`, when
// given (the start-up benchmark), runs once the setup hook has, just before the event loop.
int run(int argc, char** argv, const std::function<void(ContestoShell&)>& pronto = {});

}  // namespace velmasta::shell
