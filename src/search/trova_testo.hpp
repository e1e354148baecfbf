#pragma once

#include <cstddef>
#include <string_view>

namespace velmasta::search {

// The first position at or after `da` where `ago` occurs in `testo`, or npos. Built for one
// pass over the whole index text: sixteen positions are tested at once on the needle's first
// and last byte before any comparison.
std::size_t trova_testo(std::string_view testo, std::string_view ago, std::size_t da = 0);

}  // namespace velmasta::search
