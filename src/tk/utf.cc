#include "tk/utf.h"

#include <cstdint>
#include <cstring>

#include <tcl.h>

namespace tk {

namespace {

Tcl_Encoding utf8_encoding() {
  static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

}  // namespace

// Text whose characters all lie in U+0001..U+FFFF, in well-formed UTF-8, has
// the same bytes in both forms, so it skips the conversion. NUL, characters
// beyond U+FFFF and anything malformed take Tcl's own conversion.
bool same_in_both_forms(std::string_view utf8) {
  constexpr std::uint64_t ONES = 0x0101010101010101u;
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* end = p + utf8.size();
  while (p < end) {
    // Runs of ASCII without NUL, most of any note, are passed eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      bool has_nul = ((word - ONES) & ~word & HIGH_BITS) != 0;
      if ((word & HIGH_BITS) == 0 && !has_nul) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c >= 0x01 && c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      p += 2;
      continue;
    }
    if (c >= 0xE0 && c <= 0xEF) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
      if (c == 0xE0 && p[1] < 0xA0) return false;  // overlong
      if (c == 0xED && p[1] >= 0xA0) return false;  // surrogate
      p += 3;
      continue;
    }
    return false;
  }
  return true;
}

Tcl_Obj* new_string(std::string_view utf8) {
  if (same_in_both_forms(utf8))
    return Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
  Tcl_DString internal;
  Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), &internal);
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&internal), Tcl_DStringLength(&internal));
  Tcl_DStringFree(&internal);
  return obj;
}

// Tcl's conversion joins a surrogate pair, in either form Tcl holds it (two 3-byte halves, or the
// four bytes that Tk's keyboard and other programs' clipboards bring), into one 4-byte character.
// A surrogate without its other half comes out as three bytes that are no UTF-8; it becomes U+FFFD,
// also three bytes and one character, so nothing above ever sees anything but UTF-8.
std::string to_utf8(const char* internal, int length) {
  if (same_in_both_forms(std::string_view(internal, static_cast<size_t>(length)))) return std::string(internal, length);
  Tcl_DString external;
  Tcl_UtfToExternalDString(utf8_encoding(), internal, length, &external);
  std::string result(Tcl_DStringValue(&external), Tcl_DStringLength(&external));
  Tcl_DStringFree(&external);
  for (size_t i = 0; i + 2 < result.size(); ++i) {
    if (static_cast<unsigned char>(result[i]) == 0xED && static_cast<unsigned char>(result[i + 1]) >= 0xA0) {
      result.replace(i, 3, "\xEF\xBF\xBD");
      i += 2;
    }
  }
  return result;
}

std::string to_utf8(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return to_utf8(bytes, length);
}

}  // namespace tk
