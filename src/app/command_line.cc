/*
 * Parses the arguments into a CommandLine value first and acts on it in a second step, so a
 * malformed line is rejected before a note is read or written. The first argument alone picks the
 * mode, and the rest are then checked against what that mode accepts. Running the value prints its
 * lines and yields the exit status, and an export also goes through the given environment's disk.
 */
#include "app/command_line.h"

#include <cstdlib>

#include "app/version.h"
#include "core/console.h"
#include "core/data_dir.h"
#include "core/data_files.h"
#include "core/note_export.h"

namespace app {

namespace {

/// Writes the note file the line names (by default the user's notes.json) to the export path.
bool export_from_command_line(const CommandLine& line, core::Env& env, core::Error* err) {
  std::string note_file;
  if (line.note_file) {
    note_file = *line.note_file;
  } else {
    // The data directory is looked up in this branch alone, so an export that names its note file
    // works even where no such directory can be determined.
    std::string data_dir;
    std::string why;
    if (!core::user_data_dir(core::current_platform(), [](const char* name) { return std::getenv(name); }, &data_dir,
                             &why)) {
      *err = core::Error{core::NO_CODE, why};
      return false;
    }
    note_file = core::join_path(data_dir, core::NOTE_FILE_NAME);
  }
  core::NoteData note;
  if (!core::read_note_for_export(env.disk(), note_file, &note, err)) return false;
  core::Paper paper = core::paper_for_locale([](const char* name) { return std::getenv(name); });
  return core::export_note(env.disk(), note, line.export_path, paper, err);
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  // Edits the captured line and returns a copy of it, so each check can end the parse with one
  // return.
  auto bad = [&line](const std::string& argument) {
    line.mode = CommandLine::Mode::bad;
    line.bad_argument = argument;
    return line;
  };
  if (args.empty()) return line;
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    if (args.size() > 1) return bad(args[1]);
    line.mode = CommandLine::Mode::help;
    return line;
  }
  if (first == "--version") {
    if (args.size() > 1) return bad(args[1]);
    line.mode = CommandLine::Mode::version;
    return line;
  }
  if (first == "--export") {
    // A path that looks like an option is taken for one: "--export --help" is a mistake, not a file.
    if (args.size() < 2 || args[1].empty() || args[1].starts_with("-")) return bad(args.size() < 2 ? first : args[1]);
    // For "--export out note extra" the list holds four entries, and args[3], "extra", is
    // reported.
    if (args.size() > 3) return bad(args[3]);
    // An empty NOTE_FILE is an error, not an omission: it must not fall back to the user's own
    // note.
    if (args.size() == 3 && (args[2].empty() || args[2].starts_with("-"))) return bad(args[2]);
    line.mode = CommandLine::Mode::export_note;
    line.export_path = args[1];
    if (args.size() == 3) line.note_file = args[2];
    return line;
  }
  return bad(first);
}

int run_command_line(const CommandLine& line, core::Env& env) {
  switch (line.mode) {
    case CommandLine::Mode::start:
      return 0;
    case CommandLine::Mode::help:
      core::print(core::USAGE);
      return 0;
    case CommandLine::Mode::version:
      core::print(core::VERSION_LINE, VERSION);
      return 0;
    case CommandLine::Mode::bad:
      core::print(core::BAD_ARGUMENT, line.bad_argument);
      core::print(core::USAGE_ERROR);
      return 2;
    case CommandLine::Mode::export_note: {
      core::Error err;
      if (!export_from_command_line(line, env, &err)) {
        core::print(core::EXPORT_FAILED_ON_COMMAND_LINE, err.text);
        return 1;
      }
      core::print(core::NOTE_EXPORTED, line.export_path);
      return 0;
    }
  }
  // Reached only if mode holds no listed value, since every case above returns.
  return 2;
}

}  // namespace app
