/*
 * Prepares folders and environment for a benchmark that runs the program in its own process, then
 * waits on the event loop for its windows.
 */
#include "bench_events.h"

#include <cstdlib>
#include <filesystem>

#include "bench_note.h"
#include "core/data_files.h"
#include "core/disk.h"
#include "core/note_file.h"
#include "tk/call.h"

namespace bench {

void private_preferences(const std::string& base, const std::string& preferences) {
  std::filesystem::create_directories(base + "/config/Pennywren");
  // Changes this process's own environment, replacing a value already set, so it must run before
  // anything reads these variables.
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("ENCHANT_CONFIG_DIR", (base + "/enchant").c_str(), 1);
  write_file(base + "/config/Pennywren/preferences.json", preferences);
}

std::string data_dir_with_note(const std::string& base, const BenchNote& note, const std::string& preferences) {
  std::string data_dir = base + "/Pennywren";
  std::filesystem::create_directories(data_dir);
  private_preferences(base, preferences);
  write_file(core::join_path(data_dir, core::NOTE_FILE_NAME), core::write_note_json(note_data(note)));
  return data_dir;
}

bool wait_until_mapped(Tcl_Interp* interp, const std::vector<std::string>& widgets) {
  return pump_until(
      [&] {
        // Each round asks again from the first widget, so all must be mapped in the same round; an
        // empty list succeeds at once.
        for (const std::string& widget : widgets)
          if (tk::call(interp, {"winfo", "ismapped", widget}) != "1") return false;
        return true;
      },
      20000);
}

}  // namespace bench
