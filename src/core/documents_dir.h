// The folder an export starts in: the user's Documents folder as the desktop
// names it, else the home directory. No Tk here.
// Thread: any thread; reads one small file through the disk.
#pragma once

#include <string>

#include "core/data_dir.h"
#include "core/disk.h"

namespace core {

/// Returns XDG_DOCUMENTS_DIR from the desktop's user-dirs.dirs ($XDG_CONFIG_HOME/user-dirs.dirs when that is
/// absolute, else ~/.config/user-dirs.dirs), the file `xdg-user-dir DOCUMENTS` reads, when it names a
/// directory that exists; else the home directory (HOME when absolute, else `home`'s); "" when neither is
/// known. Read without running anything: "$HOME/" at the start of the value is the one thing expanded.
std::string documents_dir(Disk& disk, const EnvLookup& env, const HomeLookup& home);

}  // namespace core
