// Helper of the kill test: writes the big starting note, and tells whether a
// note file left behind by a killed program is one complete saved version.
//   note_versions base FILE MIB
//       writes a note of about MIB mebibytes of text in the file layout
//   note_versions check PREVIOUS CURRENT TYPED
//       exit 0 if CURRENT is in the exact layout and holds either PREVIOUS's
//       note or PREVIOUS's text followed by a first part of TYPED; prints which
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/note_file.h"

namespace {

/// Returns a file's bytes, or nullopt if it cannot be read.
std::optional<std::string> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

/// Prints why the check failed and returns the failing exit status.
int fail(const std::string& why) {
  std::printf("BAD: %s\n", why.c_str());
  return 1;
}

/// Returns the content of an unformatted note file in the exact layout, or nullopt with `why` set.
std::optional<std::string> complete_note(const char* path, std::string* why) {
  std::optional<std::string> bytes = read_bytes(path);
  if (!bytes) {
    *why = std::string(path) + " cannot be read";
    return std::nullopt;
  }
  core::NotePlan plan = core::read_note_json(*bytes);
  if (plan.status != core::NoteReadStatus::ok) {
    *why = std::string(path) + " does not load (" + std::to_string(bytes->size()) + " bytes): " + plan.error.substr(0, 200);
    return std::nullopt;
  }
  if (!plan.ranges.empty()) {
    *why = std::string(path) + " has formatting that nobody made";
    return std::nullopt;
  }
  if (core::write_note_json(core::NoteData{plan.content, {}}) != *bytes) {
    *why = std::string(path) + " is not in the exact layout";
    return std::nullopt;
  }
  return plan.content;
}

/// Writes the starting note: numbered lines of text, some of it outside ASCII.
int write_base(const char* path, long mebibytes) {
  std::string text;
  const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
  for (long line = 1; text.size() < size; ++line)
    text += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog, caf\xC3\xA9 \xE2\x9C\x93\n";
  std::ofstream out(path, std::ios::binary);
  out << core::write_note_json(core::NoteData{text, {}});
  return out ? 0 : fail(std::string("cannot write ") + path);
}

/// Checks CURRENT against PREVIOUS and the keys typed since.
int check(const char* previous_path, const char* current_path, const std::string& typed) {
  std::string why;
  std::optional<std::string> previous = complete_note(previous_path, &why);
  if (!previous) return fail(why);
  std::optional<std::string> current = complete_note(current_path, &why);
  if (!current) return fail(why);
  if (*current == *previous) {
    std::printf("unchanged\n");
    return 0;
  }
  // The typed keys go in before the editor's closing newline; whether the loaded
  // text kept its own final newline is the loader's business, so both are accepted.
  std::string text = *previous;
  std::string trimmed = text.empty() || text.back() != '\n' ? text : text.substr(0, text.size() - 1);
  for (std::size_t keys = 1; keys <= typed.size(); ++keys) {
    for (const std::string* before : {&trimmed, &text}) {
      if (*current == *before + typed.substr(0, keys) + "\n") {
        std::printf("advanced by %zu\n", keys);
        return 0;
      }
    }
  }
  return fail(std::string(current_path) + " is no version that was saved: its text ends in \"" +
              current->substr(current->size() > 60 ? current->size() - 60 : 0) + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "base" && argc == 4) return write_base(argv[2], std::atol(argv[3]));
  if (command == "check" && argc == 5) return check(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: note_versions base FILE MIB | check PREVIOUS CURRENT TYPED\n");
  return 2;
}
