/*
 * Turns an error's code into a phrase by looking it up in a fixed table, and quotes the error's
 * own text when the table has no row for it.
 */
#include "core/plain_words.h"

#include <cerrno>

namespace core {

namespace {

struct Plain {
  int code;
  const char* words;
};

// The first row with the code wins, so a second row for the same code would never be used.
constexpr Plain PLAIN[] = {
    {ENOSPC, "the disk is full"},
    {EDQUOT, "your disk quota is used up"},
    {EROFS, "the disk can only be read"},
    {FILE_READ_ONLY, "the note file is marked read-only"},
    {EACCES, "Pennywren may not write to its folder"},
    {EPERM, "Pennywren may not write to its folder"},
    {EISDIR, "a folder stands where the note file should be"},
    {NOT_REGULAR_FILE, "something other than a file stands where the note file should be"},
    {ENOENT, "the note's folder is gone"},
    {EIO, "the disk reported an error"},
};

}  // namespace

std::string plain_words(const Error& error) {
  if (error.code != NO_CODE) {
    for (const Plain& plain : PLAIN)
      if (plain.code == error.code) return plain.words;
  }
  return "the note file could not be written (" + error.text + ")";
}

}  // namespace core
