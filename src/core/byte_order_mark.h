// The UTF-8 byte-order mark, which some editors put at the start of a text
// file. A note file or a settings file may not begin with it (the JSON
// readers refuse it); a plain-text note of an earlier version drops it.
#pragma once

#include <string_view>

namespace core {

inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace core
