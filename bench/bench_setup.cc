/*
 * Gives a benchmark its scratch folder and Tk interpreter, turning failures into a printed message
 * and a state the caller can test.
 */
#include "bench_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "tk/interp.h"

namespace bench {

TempDir::TempDir(const char* program) {
  std::string base = (std::filesystem::temp_directory_path() / "pennywren-bench-XXXXXX").string();
  // Fills in the X characters in place; on failure path_ stays empty, which ok() and the
  // destructor rely on.
  if (mkdtemp(base.data()) == nullptr) {
    const int error = errno;
    std::fprintf(stderr, "%s: mkdtemp: %s\n", program, std::strerror(error));
    return;
  }
  path_ = base;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code overload reports failure without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

Tcl_Interp* start_interp(const char* program, const char* argv0) {
  try {
    return tk::create_interp(argv0);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return nullptr;
  }
}

}  // namespace bench
