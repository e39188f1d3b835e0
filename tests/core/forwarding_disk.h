// A disk for tests that forwards every call to the real one; tests derive
// from it and override only the calls they change.
#pragma once

#include <string>
#include <vector>

#include "core/disk.h"

/// Forwards every call to the system's disk.
struct ForwardingDisk : core::Disk {
  // Derived disks call this directly to get past their own overrides. It is a separate object, so
  // whatever the real disk does through its own methods does not come back to an override here.
  core::Disk& real = core::real_disk();

  core::FileKind kind(const std::string& path) override { return real.kind(path); }
  bool stat(const std::string& path, core::FileInfo* info, core::Error* err) override {
    return real.stat(path, info, err);
  }
  // Goes to the real disk by itself and not through stat, so a test that changes stat leaves this
  // call as it was.
  bool stat_handle(const core::FileHandle& handle, core::FileInfo* info, core::Error* err) override {
    return real.stat_handle(handle, info, err);
  }
  bool read_file(const std::string& path, std::string* contents, core::Error* err) override {
    return real.read_file(path, contents, err);
  }
  bool resolve_link(const std::string& path, std::string* target, core::Error* err) override {
    return real.resolve_link(path, target, err);
  }
  // FailingDisk has no step for this call, so a test that wants it to fail has to override it.
  bool make_dirs(const std::string& path, core::Error* err) override { return real.make_dirs(path, err); }
  bool list_dir(const std::string& path, std::vector<std::string>* names, core::Error* err) override {
    return real.list_dir(path, names, err);
  }
  bool modification_time(const std::string& path, std::int64_t* ns, core::Error* err) override {
    return real.modification_time(path, ns, err);
  }
  // The handle is filled in by the real disk, which is why the calls that take one later can pass
  // it on unchanged.
  bool create_temp(const std::string& dir, const std::string& prefix, core::FileHandle* handle,
                   std::string* temp_path, core::Error* err) override {
    return real.create_temp(dir, prefix, handle, temp_path, err);
  }
  bool set_mode_like(const core::FileHandle& handle, const std::string& target, core::Error* err) override {
    return real.set_mode_like(handle, target, err);
  }
  bool set_owner_like(const core::FileHandle& handle, const std::string& target, core::Error* err) override {
    return real.set_owner_like(handle, target, err);
  }
  bool write_all(const core::FileHandle& handle, std::span<const std::string_view> pieces, core::Error* err) override {
    return real.write_all(handle, pieces, err);
  }
  bool sync(const core::FileHandle& handle, core::Error* err) override { return real.sync(handle, err); }
  bool close(core::FileHandle* handle, core::Error* err) override { return real.close(handle, err); }
  bool rename(const std::string& from, const std::string& to, core::Error* err) override {
    return real.rename(from, to, err);
  }
  // taken is set by the real call. An override that returns without forwarding has to set it
  // itself, as FailingDisk does.
  bool rename_new(const std::string& from, const std::string& to, bool* taken, core::Error* err) override {
    return real.rename_new(from, to, taken, err);
  }
  bool sync_dir(const std::string& dir, core::Error* err) override { return real.sync_dir(dir, err); }
  bool remove(const std::string& path, core::Error* err) override { return real.remove(path, err); }
  bool touch(const std::string& path, core::Error* err) override { return real.touch(path, err); }
  // Reports no error, only yes or no. A disk that refuses create_temp should answer no here too,
  // or the two would disagree.
  bool can_create_in(const std::string& dir) override { return real.can_create_in(dir); }
};
