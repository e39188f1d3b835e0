// Small file systems for fault tests: a 1 MiB tmpfs to fill, a read-only
// remount, a read-only bind mount over one file. Including this header moves
// the test process, before main() and any thread, into a mount namespace of
// its own, so nothing it mounts is seen outside or outlives it. Without root
// (or without the right to unshare) every helper reports why and the tests
// skip with that reason.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace robustness {

/// Returns "" once this process has a mount namespace of its own, else why it has none.
inline std::string enter_private_mount_namespace() {
  if (geteuid() != 0) return "mounting needs root and this test runs as uid " + std::to_string(geteuid());
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making mounts private failed: ") + std::strerror(errno);
  return "";
}

/// Why mounting is impossible here ("" when it is possible); decided before main().
inline const std::string NO_MOUNTS = enter_private_mount_namespace();

/// Returns "" on success, else the call's name and the system's reason.
inline std::string mount_result(const char* what, int result) {
  return result == 0 ? "" : std::string(what) + ": " + std::strerror(errno);
}

/// Mounts a tmpfs of `size` (e.g. "1m") on `dir`; returns "" or why not.
inline std::string mount_tmpfs(const std::string& dir, const std::string& size) {
  if (!NO_MOUNTS.empty()) return NO_MOUNTS;
  std::string options = "size=" + size + ",mode=0755";
  return mount_result("mount tmpfs", mount("pennywren-test", dir.c_str(), "tmpfs", 0, options.c_str()));
}

/// Changes a mounted tmpfs's size or makes it read-only / writable again; returns "" or why not.
inline std::string remount_tmpfs(const std::string& dir, const std::string& size, bool read_only) {
  std::string options = "size=" + size;
  unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
  return mount_result("remount tmpfs", mount(nullptr, dir.c_str(), nullptr, flags, options.c_str()));
}

/// Binds `path` over itself read-only, so it can be neither written nor replaced; returns "" or why not.
inline std::string bind_read_only(const std::string& path) {
  if (!NO_MOUNTS.empty()) return NO_MOUNTS;
  std::string err = mount_result("bind mount", mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr));
  if (!err.empty()) return err;
  return mount_result("read-only remount",
                      mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
}

/// Unmounts whatever is mounted on `path`, if anything.
inline void unmount(const std::string& path) { umount2(path.c_str(), MNT_DETACH); }

}  // namespace robustness
