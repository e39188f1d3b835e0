// What the benchmarks that start the program share: waiting on its event
// loop, a data directory holding the note, and a private configuration that
// turns spelling on or off.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "bench_note.h"
#include "tk/event_loop.h"

struct Tcl_Interp;

namespace bench {

/// Handles events until `done` holds or `limit_ms` passes; false on time-out.
template <typename Done>
bool pump_until(Done&& done, int limit_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    tk::pump_events(1);
  }
  return true;
}

/// Points the program's configuration directory and Enchant's at folders below `base` and writes
/// `preferences` (JSON) there, so that no run reads or changes the user's own.
void private_preferences(const std::string& base, const std::string& preferences);

/// Makes the data directory `base`/Pennywren holding `note` as its note file, with private_preferences(base,
/// `preferences`); returns the data directory.
std::string data_dir_with_note(const std::string& base, const BenchNote& note, const std::string& preferences);

/// Handles events until every one of `widgets` is mapped; false after 20 s.
bool wait_until_mapped(Tcl_Interp* interp, const std::vector<std::string>& widgets);

/// Preferences that turn spelling on in US English, whatever the locale.
inline constexpr const char* SPELLING_ON = R"({"spelling": true, "languages": ["en_US"]})";
/// Preferences that turn spelling off.
inline constexpr const char* SPELLING_OFF = R"({"spelling": false})";

}  // namespace bench
