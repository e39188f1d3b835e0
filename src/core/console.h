// Console lines: every line the program prints, as one table, and the one
// function that prints them. The README's table of console lines mirrors
// this file.
#pragma once

#include <functional>
#include <string_view>

namespace core {

/// What follows a line's fixed text.
enum class Tail {
  none,    // the fixed text is the whole line
  reason,  // a failure's reason follows (it may end with the path it concerns)
  path,    // a file's path follows
  text,    // a value follows (a cursor position, a view name)
};

/// Where a line goes.
enum class Stream { out, err };

/// One console line: its fixed text, what follows it and where it goes.
struct Message {
  std::string_view text;
  Tail tail;
  Stream stream = Stream::out;
};

// Saving and loading the note.
inline constexpr Message NOTE_SAVED{"Notes with formatting saved to: ", Tail::path};
inline constexpr Message NOTE_SAVE_FAILED{"Error saving note: ", Tail::reason};
inline constexpr Message UNREADABLE_NOTE_KEPT{"Kept a copy of the unreadable note file at: ", Tail::path};
inline constexpr Message NOTE_LOADED{"Note loaded with formatting from: ", Tail::path};
inline constexpr Message NOTE_MIGRATED{"Migrated from old note format: ", Tail::path};
inline constexpr Message NOTE_NOT_JSON{"Error decoding JSON file. The file might be corrupted.", Tail::none};
inline constexpr Message NOTE_LOAD_FAILED{"Error loading note: ", Tail::reason};
inline constexpr Message NOTE_RELOADED{"Note reloaded after another program changed it: ", Tail::path};
inline constexpr Message CONFLICT_KEPT{"Kept the version another program wrote at: ", Tail::path};
inline constexpr Message SNAPSHOT_FAILED{"Error keeping an earlier version: ", Tail::reason};
inline constexpr Message LOAD_REFUSED{"Not loaded: your unsaved text could not be kept: ", Tail::reason};
inline constexpr Message UNSAVED_NOTE_KEPT{"Kept your unsaved note at: ", Tail::path};
inline constexpr Message UNSAVED_NOTE_LOST{"Your unsaved note could not be kept anywhere: ", Tail::reason,
                                           Stream::err};
// One program per data directory.
inline constexpr Message ALREADY_RUNNING{"Pennywren is already running; its window was brought to the front.",
                                         Tail::none};
inline constexpr Message NO_ANSWER{"Pennywren is already running but did not answer: ", Tail::reason, Stream::err};
inline constexpr Message UNPROTECTED{"Single-instance protection is off: ", Tail::reason};
inline constexpr Message LOCK_TAKEN{"The data directory was replaced and another program holds its lock now: ",
                                    Tail::path};
// Views and the notes list.
inline constexpr Message VIEW_SET{"Current view set to: ", Tail::text};
inline constexpr Message NOTES_LIST_FAILED{"Error listing notes: ", Tail::reason};
// Formatting and line deletion.
inline constexpr Message NO_SELECTION{"No text selected", Tail::none};
inline constexpr Message FORMAT_FAILED{"Formatting error: ", Tail::reason};
inline constexpr Message CURSOR_POSITION{"", Tail::text};
inline constexpr Message LINE_DELETED{"Line Deleted", Tail::none};
inline constexpr Message LINE_DELETE_FAILED{"Error deleting line: ", Tail::reason};
// Themes.
inline constexpr Message THEME_SAVE_FAILED{"Error saving theme: ", Tail::reason};
inline constexpr Message THEME_LOAD_FAILED{"Error loading theme: ", Tail::reason};
// Preferences.
inline constexpr Message PREFERENCES_LOAD_FAILED{"Error loading preferences: ", Tail::reason};
inline constexpr Message PREFERENCES_SAVE_FAILED{"Error saving preferences: ", Tail::reason};
// Export.
inline constexpr Message NOTE_EXPORTED{"Note exported to: ", Tail::path};
inline constexpr Message EXPORT_FAILED{"Error exporting note: ", Tail::reason};
// The command line: its usage, the version, and an export's failure, which goes to standard error there.
inline constexpr Message USAGE{
    "Usage: pennywren                              start the note editor\n"
    "       pennywren --export PATH [NOTE_FILE]    write the note file (default: notes.json in the data\n"
    "                                              directory) to PATH as Markdown (.md), HTML (.html),\n"
    "                                              PDF (.pdf) or text (.txt), by PATH's extension\n"
    "       pennywren --help                       print this and exit\n"
    "       pennywren --version                    print the version and exit",
    Tail::none};
inline constexpr Message USAGE_ERROR{USAGE.text, Tail::none, Stream::err};
inline constexpr Message BAD_ARGUMENT{"pennywren: unknown argument: ", Tail::text, Stream::err};
inline constexpr Message VERSION_LINE{"Pennywren ", Tail::text};
inline constexpr Message EXPORT_FAILED_ON_COMMAND_LINE{EXPORT_FAILED.text, Tail::reason, Stream::err};
// The mini window.
inline constexpr Message MINI_OPEN_FAILED{"Error opening mini window: ", Tail::reason};
// Links.
inline constexpr Message OPEN_LINK_FAILED{"Error opening link: ", Tail::reason};
// Standard error: start-up that cannot go on, and faults that escaped their handler.
inline constexpr Message NO_DISPLAY{"Pennywren needs a graphical display and could not open one: ", Tail::reason,
                                    Stream::err};
inline constexpr Message CANNOT_START{"Pennywren cannot start: ", Tail::reason, Stream::err};
inline constexpr Message INTERNAL_ERROR{"Pennywren internal error: ", Tail::reason, Stream::err};
// Spelling.
inline constexpr Message DICTIONARY_LOAD_FAILED{"Error loading dictionary: ", Tail::reason};
// The clipboard.
inline constexpr Message PASTE_CUT{"Pasted only part of the clipboard's text: ", Tail::reason};

/// Prints one line: the message's fixed text followed by `tail`, flushed at once.
/// Thread: the UI thread; the sink below is the console's one piece of state and is not guarded.
void print(const Message& message, std::string_view tail = {});

/// Routes standard-output lines to `sink` instead (tests); an empty function restores stdout. Thread: the
/// UI thread, while no line is being printed.
void set_sink(std::function<void(std::string_view)> sink);

}  // namespace core
