#pragma once

#include <cstdint>

namespace velmasta {

// Whole Unix seconds now; 0 when the clock is before 1970.
std::uint64_t adesso_secondi();

}  // namespace velmasta
