// What the benchmarks that start the program share: waiting on its event
// loop, and a private configuration that turns spelling on or off.
#pragma once

#include <chrono>
#include <string>

#include "tk/event_loop.h"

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

/// Preferences that turn spelling on in US English, whatever the locale.
inline constexpr const char* SPELLING_ON = R"({"spelling": true, "languages": ["en_US"]})";
/// Preferences that turn spelling off.
inline constexpr const char* SPELLING_OFF = R"({"spelling": false})";

}  // namespace bench
