/*
 * Picks a starting folder by falling back in steps. The home directory is settled first, because
 * it locates the default configuration folder, expands "$HOME" in the entry and is the answer when
 * the entry is unusable. A failed read of user-dirs.dirs is not reported; it just leads to that
 * answer.
 */
#include "core/documents_dir.h"

#include <optional>
#include <string_view>

namespace core {

namespace {

std::optional<std::string> absolute(const char* value) {
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

/// Returns the value of XDG_DOCUMENTS_DIR in user-dirs.dirs `text`, "$HOME/" expanded; nullopt if none.
std::optional<std::string> documents_entry(std::string_view text, const std::string& home) {
  constexpr std::string_view KEY = "XDG_DOCUMENTS_DIR=";
  std::optional<std::string> found;
  // A later usable line replaces an earlier one, while a malformed or relative value leaves the
  // earlier result standing.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline empties the text; npos + 1 would wrap to 0 and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (!line.starts_with(KEY)) continue;
    line.remove_prefix(KEY.size());
    if (line.size() < 2 || line.front() != '"') continue;
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = line.substr(1, close - 1);
    if (value.starts_with("$HOME/")) {
      // Dropping five characters keeps the slash: "$HOME/Docs" with home "/home/u" gives
      // "/home/u/Docs".
      found = home + std::string(value.substr(5));
    } else if (value == "$HOME") {
      found = home;
    } else if (value.starts_with("/")) {
      found = std::string(value);
    }
  }
  return found;
}

}  // namespace

std::string documents_dir(Disk& disk, const EnvLookup& env, const HomeLookup& home) {
  std::optional<std::string> home_dir = absolute(env("HOME"));
  if (!home_dir) home_dir = home();
  if (!home_dir) return "";
  std::optional<std::string> config = absolute(env("XDG_CONFIG_HOME"));
  std::string file = join_path(config ? *config : join_path(*home_dir, ".config"), "user-dirs.dirs");
  std::string text;
  Error ignored;
  if (disk.read_file(file, &text, &ignored)) {
    std::optional<std::string> documents = documents_entry(text, *home_dir);
    if (documents && disk.kind(*documents) == FileKind::directory) return *documents;
  }
  return *home_dir;
}

}  // namespace core
