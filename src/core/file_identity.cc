/*
 * Reduces stat results to identities and compares them, so a changed file is noticed without
 * reading its bytes.
 */
#include "core/file_identity.h"

namespace core {

bool same_identity(const FileIdentity& a, const FileIdentity& b) {
  // Two missing files are equal whatever their other fields hold; one missing and one present
  // differ.
  if (!a.exists || !b.exists) return a.exists == b.exists;
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

FileIdentity identity_of(const FileInfo& info) {
  FileIdentity identity;
  if (info.kind == FileKind::missing) return identity;
  identity.exists = true;
  identity.device = info.device;
  identity.inode = info.inode;
  identity.size = info.size;
  identity.modified_ns = info.modified_ns;
  identity.changed_ns = info.changed_ns;
  return identity;
}

FileIdentity identify(Disk& disk, const std::string& path) {
  FileInfo info;
  Error ignored;
  // Any stat failure counts as missing, not only an absent file.
  if (!disk.stat(path, &info, &ignored)) return FileIdentity{};
  return identity_of(info);
}

}  // namespace core
