#pragma once

#include <string>
#include <string_view>

namespace velmasta::claude {

// Standard Base64 (RFC 4648, section 4) with "=" fill to a multiple of four characters.
std::string codifica_base64(std::string_view byte);

}  // namespace velmasta::claude
