#pragma once

// The custom scheme velmasta://localhost/ serving the embedded assets.

#include <webkit2/webkit2.h>

#include "shell/contesto.hpp"

namespace velmasta::shell {

inline constexpr const char* SCHEMA = "velmasta";

void registra_schema(ContestoShell& shell, WebKitWebContext* contesto);

}  // namespace velmasta::shell
