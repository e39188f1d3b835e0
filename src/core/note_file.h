// The note file: its exact on-disk layout and a reader that turns its bytes
// into a plan the editor can apply step by step. No Tk here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace core {

/// One position pair, start included and end excluded ("1.0", "1.5").
using TextRange = std::pair<std::string, std::string>;

/// One entry of "formatting": a tag's kind and its ranges in text order.
struct FormatEntry {
  std::string type;
  std::vector<TextRange> ranges;
};

/// What the note file holds: the editor's whole text and its format tags.
struct NoteData {
  std::string content;  // UTF-8, including the editor's closing newline
  std::vector<FormatEntry> formatting;
};

/// Serialises a note in the file layout: two-space indent, pure ASCII, no final newline.
/// Throws std::invalid_argument if a string is not valid UTF-8.
std::string write_note_json(const NoteData& note);

/// One range to tag while loading: `type` is absent when the entry had no
/// string "type".
struct PlannedRange {
  std::optional<std::string> type;
  std::string start;
  std::string end;
};

/// How far a read of note-file bytes got. (A status with an error text rather than bool + Error: a read
/// that fails part way still gives the editor what came before the fault.)
enum class NoteReadStatus {
  ok,            // content and ranges are complete
  invalid_json,  // empty, byte-order mark, or not JSON at all: editor untouched
  unreadable,    // bytes are not valid UTF-8: editor untouched; `error` says why
  not_object,    // top level is not an object (or "content" is not a string): editor emptied, `error` says why
  bad_shape,     // content and the ranges before the fault apply, then `error` is reported
};

/// The result of reading note-file bytes: what to put in the editor, in order.
struct NotePlan {
  NoteReadStatus status = NoteReadStatus::ok;
  std::string content;                // "content" as stored (UTF-8), "" if missing
  std::vector<PlannedRange> ranges;   // every range in file order, up to a fault
  std::string error;                  // message for unreadable / not_object / bad_shape
};

/// Reads note-file bytes into a plan; never throws.
NotePlan read_note_json(const std::string& bytes);

/// Reads the written layout quickly; nullopt for anything it leaves to read_note_json_general.
std::optional<NotePlan> read_note_json_fast(const std::string& bytes);

/// Reads any bytes with the JSON library, faults and all; never throws.
NotePlan read_note_json_general(const std::string& bytes);

/// Returns true if `bytes` is well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(const std::string& bytes);

/// Returns `bytes` with every malformed UTF-8 sequence replaced by U+FFFD, for showing names.
std::string readable_utf8(const std::string& bytes);

/// Returns the offset of the first byte that starts a malformed UTF-8 sequence, or std::string::npos.
std::size_t first_invalid_utf8(const std::string& bytes);

/// Builds a format tag name: FORMAT_TAG_PREFIX (format_kinds.h) + type + "_" + start + "_" + end, each "." as "_".
std::string format_tag_name(const std::string& type, const std::string& start, const std::string& end);

}  // namespace core
