// A disk for tests: forwards to the real one, but fails the chosen step.
#pragma once

#include <cerrno>
#include <string>

#include "core/forwarding_disk.h"

/// The steps a test can make fail.
enum class DiskStep {
  none,
  create_temp,
  write_all,
  sync,
  close,
  rename,
  read_file,
  list_dir,
  modification_time,
  stat,
  resolve_link,
  set_owner_like,
  touch,
  stat_handle,
  rename_new,
};

/// Forwards every call to the real disk except `fail_at`, which fails with `error` (a full disk unless a
/// test chooses another system failure).
struct FailingDisk : ForwardingDisk {
  // No override asks about none, so a disk left at this default forwards everything.
  DiskStep fail_at = DiskStep::none;
  // The same error serves whichever step is chosen, and a test may change it between calls.
  core::Error error = core::system_error(ENOSPC);

  // Writes err only when the step matches. Otherwise err stays untouched, and the real call that
  // follows reports its own outcome.
  bool failing(DiskStep step, core::Error* err) {
    if (step != fail_at) return false;
    *err = error;
    return true;
  }
  bool stat(const std::string& path, core::FileInfo* info, core::Error* err) override {
    // The && stops at an injected failure, so the real disk is not reached and info keeps what it
    // held. The other one-line overrides work the same way.
    return !failing(DiskStep::stat, err) && real.stat(path, info, err);
  }
  bool resolve_link(const std::string& path, std::string* target, core::Error* err) override {
    return !failing(DiskStep::resolve_link, err) && real.resolve_link(path, target, err);
  }
  bool set_owner_like(const core::FileHandle& handle, const std::string& target, core::Error* err) override {
    return !failing(DiskStep::set_owner_like, err) && real.set_owner_like(handle, target, err);
  }
  bool read_file(const std::string& path, std::string* contents, core::Error* err) override {
    return !failing(DiskStep::read_file, err) && real.read_file(path, contents, err);
  }
  bool list_dir(const std::string& path, std::vector<std::string>* names, core::Error* err) override {
    return !failing(DiskStep::list_dir, err) && real.list_dir(path, names, err);
  }
  bool modification_time(const std::string& path, std::int64_t* ns, core::Error* err) override {
    return !failing(DiskStep::modification_time, err) && real.modification_time(path, ns, err);
  }
  bool create_temp(const std::string& dir, const std::string& prefix, core::FileHandle* handle, std::string* temp_path,
                   core::Error* err) override {
    return !failing(DiskStep::create_temp, err) && real.create_temp(dir, prefix, handle, temp_path, err);
  }
  bool write_all(const core::FileHandle& handle, std::span<const std::string_view> pieces, core::Error* err) override {
    if (failing(DiskStep::write_all, err)) {
      // A torn write: the first half of the first piece.
      if (!pieces.empty()) {
        // Integer division rounds down: a first piece of 9 bytes leaves 4 on the disk, and one of
        // 1 byte leaves none. Later pieces are dropped, so callers have a partial file to clean
        // up.
        const std::string_view half = pieces.front().substr(0, pieces.front().size() / 2);
        // The braces make a span of one element over the local view, which has to live until this
        // call returns.
        real.write_all(handle, {&half, 1}, err);
      }
      return false;
    }
    return real.write_all(handle, pieces, err);
  }
  bool sync(const core::FileHandle& handle, core::Error* err) override {
    return !failing(DiskStep::sync, err) && real.sync(handle, err);
  }
  bool close(core::FileHandle* handle, core::Error* err) override {
    if (failing(DiskStep::close, err)) {
      // The real handle is closed even though failure is reported, or each such test would leak an
      // open file. The real call's own error goes to ignored, so err keeps the injected one.
      core::Error ignored;
      real.close(handle, &ignored);
      return false;
    }
    return real.close(handle, err);
  }
  bool rename(const std::string& from, const std::string& to, core::Error* err) override {
    return !failing(DiskStep::rename, err) && real.rename(from, to, err);
  }
  bool stat_handle(const core::FileHandle& handle, core::FileInfo* info, core::Error* err) override {
    return !failing(DiskStep::stat_handle, err) && real.stat_handle(handle, info, err);
  }
  // taken is cleared before the step is checked, so an injected failure reads as a disk error and
  // not as a name already in use.
  bool rename_new(const std::string& from, const std::string& to, bool* taken, core::Error* err) override {
    *taken = false;
    return !failing(DiskStep::rename_new, err) && real.rename_new(from, to, taken, err);
  }
  bool touch(const std::string& path, core::Error* err) override {
    return !failing(DiskStep::touch, err) && real.touch(path, err);
  }
  // A directory that refuses new files refuses them before any call is made.
  bool can_create_in(const std::string& dir) override {
    // This call has no error parameter, so choosing create_temp shows up here only as false, while
    // create_temp itself also gives the error.
    return fail_at != DiskStep::create_temp && real.can_create_in(dir);
  }
};
