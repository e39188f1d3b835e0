#include "bench_events.h"

#include <cstdlib>
#include <filesystem>

#include "bench_note.h"

namespace bench {

void private_preferences(const std::string& base, const std::string& preferences) {
  std::filesystem::create_directories(base + "/config/Pennywren");
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("ENCHANT_CONFIG_DIR", (base + "/enchant").c_str(), 1);
  write_file(base + "/config/Pennywren/preferences.json", preferences);
}

}  // namespace bench
