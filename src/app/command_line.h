// The program's command line: no argument starts the editor; --export writes
// a note file out without a display; --help and --version say what they say.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/env.h"

namespace app {

/// What the command line asks for.
struct CommandLine {
  enum class Mode { start, help, version, export_note, bad };
  Mode mode = Mode::start;
  std::string export_path;               // --export's PATH
  std::optional<std::string> note_file;  // --export's NOTE_FILE, when given
  std::string bad_argument;              // the first argument that made the line bad
};

/// Reads the arguments after the program's name.
CommandLine parse_command_line(const std::vector<std::string>& args);

/// Does what a command line other than `start` asks and returns the exit status: 0 after --help, --version
/// or an export that was written ("Note exported to: " on standard output), 1 when the export failed
/// (its line on standard error), 2 for a bad line (the usage on standard error). An export reads the note
/// file and writes the export through `env`'s disk; it never writes the note file and takes no lock.
int run_command_line(const CommandLine& line, core::Env& env);

}  // namespace app
