// What every in-process benchmark sets up first: a temporary folder of its own and an
// interpreter with Tk. Each says what failed under the benchmark's own name.
#pragma once

#include <string>

struct Tcl_Interp;

namespace bench {

/// A folder under the system's temporary folder for one run, removed with all it holds when this goes
/// (an early return included). Not copyable: it owns the folder.
class TempDir {
 public:
  /// Makes the folder; on failure ok() is false and the reason is printed, as `program` says it.
  explicit TempDir(const char* program);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  /// The folder's path (empty when it could not be made).
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Returns a new interpreter with Tk loaded, or nullptr after printing why, as `program` says it.
Tcl_Interp* start_interp(const char* program, const char* argv0);

}  // namespace bench
