#include "app/startup.h"
#include "core/disk.h"

int main(int argc, char** argv) {
  // Before any thread exists: reading the umask may mean setting it for a moment.
  core::remember_umask();
  return app::run_pennywren(argc, argv);
}
