#pragma once

// Absolute paths of this disk as their names, split at "/" only (a Linux name may hold a
// backslash): what the gate and the mover walk down one folder at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmasta::fs {

using Pezzi = std::vector<std::string_view>;

// The names of an absolute path; none when the path is relative or has a "." or ".." piece.
// The pieces point into the text.
std::optional<Pezzi> pezzi_assoluti(std::string_view percorso);

// True when `pezzi` begins with every piece of `base`.
bool inizia_con(const Pezzi& pezzi, const Pezzi& base);

// True when the path of `pezzi` lies strictly below the absolute path `radice`.
bool sotto_a(std::string_view radice, const Pezzi& pezzi);

// Of the roots, the one with the most pieces under which the path lies, strictly below it.
std::optional<std::size_t> radice_che_contiene(const std::vector<std::string>& radici,
                                               const Pezzi& pezzi);

}  // namespace velmasta::fs
