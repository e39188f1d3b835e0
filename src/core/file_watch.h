// Learning that another program changed the note file, without polling.
// The kernel reports changes in the file's directory (inotify), so a
// replacement by rename, a deletion and a re-creation are all seen. Our own
// saves show up too: the caller records each save's identity and
// treats an event as foreign only when the identity then differs.
//
// Where inotify is not available (start() fails), the caller can instead
// compare identify() with the recorded identity once a second.
#pragma once

#include <memory>
#include <string>

#include "core/file_handle.h"
#include "core/file_identity.h"

namespace core {

/// Watches one file's directory for changes to that file's name (Linux inotify); for a symbolic link, the
/// directory of the file it names as well. Thread: the UI thread.
class FileWatch {
 public:
  /// Starts watching the directory of `file_path`; null with `err` when inotify cannot be used there.
  /// (Null rather than bool: the watch is the result, and no watch is an answer the caller expects.)
  static std::unique_ptr<FileWatch> start(const std::string& file_path, std::string* err);
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  /// The descriptor the event loop watches for reading; it stays owned here.
  int fd() const { return fd_.fd(); }
  /// Reads every pending event without blocking; `note_touched` tells whether any named the file
  /// (or events were lost). False with `err` when the watch has ended (the directory went away
  /// or reading failed); the caller then falls back to comparing identify() once a second.
  bool drain(bool* note_touched, std::string* err);

 private:
  FileWatch() = default;

  FileHandle fd_;     // the inotify instance; closing it stops watching
  std::string dir_;   // the note's directory
  std::string name_;  // the note's name in it
  // When the note is a symbolic link: the watch of its target's directory and the target's name there.
  int target_wd_ = -1;
  std::string target_name_;
};

}  // namespace core
