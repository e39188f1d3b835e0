/*
 * Builds Error values and appends paths to their text, keeping the code so callers can still
 * decide on it.
 */
#include "core/error.h"

#include <cstring>

namespace core {

Error system_error(int errno_value) { return Error{errno_value, std::strerror(errno_value)}; }

std::string with_path(const std::string& reason, const std::string& path) {
  return reason + ": '" + path + "'";
}

Error with_path(const Error& error, const std::string& path) { return Error{error.code, with_path(error.text, path)}; }

}  // namespace core
