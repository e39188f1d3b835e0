// Why something failed: a code to decide on and the text to print. The code is
// the system's errno, or one of the program's own codes below for failures the
// system does not name; the text is what the console and the banners show.
#pragma once

#include <string>

namespace core {

/// The program's own failure codes. They are negative, so they never meet an errno value (all positive);
/// 0 means no code is known (an exception's text, a message of the program's own).
enum OwnError : int {
  /// No code: only the text says what went wrong.
  NO_CODE = 0,
  /// "the file is read-only": the note's owner took away its write permission.
  FILE_READ_ONLY = -1,
  /// "not a regular file (...)": a FIFO, socket, device or directory stands where a file was expected.
  NOT_REGULAR_FILE = -2,
  /// "not a directory": a file stands where the program keeps a folder of its own.
  NOT_A_DIRECTORY = -3,
  /// Another program changed the note file under a save, again and again, or since the program last saw it.
  CHANGED_ELSEWHERE = -4,
  /// A name that is not one of the program's own was asked for (an earlier version's name).
  BAD_NAME = -5,
  /// No place was left to try (a note kept at close with no folder to go to).
  NO_PLACE = -6,
};

/// A failure's code and text. A plain value: copy it, move it, compare its code.
struct Error {
  /// The errno, an OwnError, or NO_CODE.
  int code = NO_CODE;
  /// The reason as the console shows it (for a system failure, std::strerror's text, often with a path).
  std::string text;
};

/// Returns the system's failure `errno_value` with its own text.
Error system_error(int errno_value);

/// Returns a failure's reason with the path it concerns: reason + ": '" + path + "'".
std::string with_path(const std::string& reason, const std::string& path);

/// Returns `error` with the path it concerns added to its text as above; the code stays.
Error with_path(const Error& error, const std::string& path);

}  // namespace core
