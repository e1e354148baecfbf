/*
 * Encodes bytes to Base64 three at a time, each group giving four alphabet characters.
 */
#include "claude/base64.hpp"

#include <cstdint>

namespace velmasta::claude {

std::string codifica_base64(std::string_view byte) {
  static constexpr char ALFABETO[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((byte.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < byte.size(); i += 3) {
    const std::size_t resto = byte.size() - i;
    // The unsigned char cast keeps bytes above 0x7F from sign-extending into the group.
    std::uint32_t gruppo = static_cast<std::uint32_t>(static_cast<unsigned char>(byte[i])) << 16;
    if (resto > 1)
      gruppo |= static_cast<std::uint32_t>(static_cast<unsigned char>(byte[i + 1])) << 8;
    if (resto > 2) gruppo |= static_cast<unsigned char>(byte[i + 2]);
    out += ALFABETO[(gruppo >> 18) & 63];
    out += ALFABETO[(gruppo >> 12) & 63];
    // On a short last group the missing positions become "=": one byte "M" gives "TQ==".
    out += resto > 1 ? ALFABETO[(gruppo >> 6) & 63] : '=';
    out += resto > 2 ? ALFABETO[gruppo & 63] : '=';
  }
  return out;
}

}  // namespace velmasta::claude
