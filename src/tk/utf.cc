#include "tk/utf.h"

namespace tk {

namespace {

Tcl_Encoding utf8_encoding() {
  static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

// ASCII without NUL reads the same in both forms, so it skips the conversion.
bool plain_ascii(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0 || c >= 0x80) return false;
  }
  return true;
}

}  // namespace

Tcl_Obj* new_string(std::string_view utf8) {
  if (plain_ascii(utf8.data(), utf8.size()))
    return Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
  Tcl_DString internal;
  Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), &internal);
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&internal), Tcl_DStringLength(&internal));
  Tcl_DStringFree(&internal);
  return obj;
}

std::string to_utf8(const char* internal, int length) {
  if (plain_ascii(internal, static_cast<size_t>(length))) return std::string(internal, length);
  Tcl_DString external;
  Tcl_UtfToExternalDString(utf8_encoding(), internal, length, &external);
  std::string result(Tcl_DStringValue(&external), Tcl_DStringLength(&external));
  Tcl_DStringFree(&external);
  return result;
}

std::string to_utf8(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return to_utf8(bytes, length);
}

}  // namespace tk
