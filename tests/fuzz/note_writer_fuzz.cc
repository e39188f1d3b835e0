// Any text and any list of format entries, decoded from the fuzz bytes: the
// writer gives pure ASCII in the exact layout, and reading it back gives the
// same note. Strings that are not UTF-8 are refused with std::invalid_argument.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/format_kinds.h"
#include "fuzz_check.h"
#include "core/note_file.h"

namespace {

/// The fuzz bytes, taken from the front; an exhausted input yields zeros.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool done() const { return at >= size; }
  unsigned take() { return done() ? 0 : data[at++]; }
};

/// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

/// Returns one scalar value: ASCII as it is, then wider ranges up to the supplementary planes.
char32_t take_code_point(Input& in) {
  const unsigned lead = in.take();
  if (lead < 0x80) return lead;
  if (lead < 0xC0) return 0x80 + (((lead & 0x3F) << 8) | in.take());
  if (lead < 0xE0) {
    char32_t code = (in.take() << 8) | in.take();
    if (code >= 0xD800 && code <= 0xDFFF) code += 0x800;  // surrogates are no text
    return code;
  }
  const char32_t low = ((lead & 0x0F) << 16) | (in.take() << 8) | in.take();
  return 0x10000 + low % 0x100000;
}

/// Returns `length` units of text: raw bytes (maybe not UTF-8) or decoded scalar values.
std::string take_text(Input& in, std::size_t length, bool raw) {
  std::string text;
  for (std::size_t i = 0; i < length && !in.done(); ++i) {
    if (raw)
      text += static_cast<char>(in.take());
    else
      append_utf8(text, take_code_point(in));
  }
  return text;
}

/// Returns a position: mostly line.character, sometimes any text.
std::string take_position(Input& in, bool raw) {
  const unsigned pick = in.take();
  if (pick < 0xC0) return std::to_string(pick % 64 + 1) + "." + std::to_string(in.take());
  return take_text(in, pick & 0x0F, raw);
}

/// Decodes a whole note: a mode byte, the content, then entries until the bytes run out.
core::NoteData take_note(Input& in, bool* raw) {
  *raw = (in.take() & 1) != 0;
  core::NoteData note;
  const std::size_t content_length = (in.take() << 8) | in.take();
  note.content = take_text(in, content_length, *raw);
  while (!in.done()) {
    core::FormatEntry entry;
    const unsigned pick = in.take();
    entry.type = pick < 0xE0 ? std::string(core::FORMAT_KINDS[pick % core::FORMAT_KINDS.size()].name)
                             : take_text(in, pick & 0x1F, *raw);
    const unsigned count = in.take() % 8;
    for (unsigned r = 0; r < count; ++r) {
      std::string start = take_position(in, *raw);
      entry.ranges.emplace_back(std::move(start), take_position(in, *raw));
    }
    note.formatting.push_back(std::move(entry));
  }
  return note;
}

/// Returns true if every string of the note is UTF-8.
bool all_utf8(const core::NoteData& note) {
  if (!core::is_valid_utf8(note.content)) return false;
  for (const core::FormatEntry& entry : note.formatting) {
    if (!core::is_valid_utf8(entry.type)) return false;
    for (const auto& [start, end] : entry.ranges)
      if (!core::is_valid_utf8(start) || !core::is_valid_utf8(end)) return false;
  }
  return true;
}

/// Checks that the written bytes read back, entry by entry, as the note.
void check_reads_back(const core::NoteData& note, const std::string& written) {
  const core::NotePlan plan = core::read_note_json(written);
  fuzz::require(plan.status == core::NoteReadStatus::ok, "the written note reads back");
  fuzz::require(plan.content == note.content, "content survives");
  std::size_t next = 0;
  for (const core::FormatEntry& entry : note.formatting) {
    for (const auto& [start, end] : entry.ranges) {
      fuzz::require(next < plan.ranges.size(), "no range is lost");
      const core::PlannedRange& got = plan.ranges[next++];
      fuzz::require(got.type == entry.type && got.start == start && got.end == end, "each range survives");
    }
  }
  fuzz::require(next == plan.ranges.size(), "no range is added");

  // Entries without ranges leave no planned range; count the entries themselves.
  const auto document = nlohmann::ordered_json::parse(written);
  fuzz::require(document.size() == 2 && document["formatting"].size() == note.formatting.size(),
                "one entry per format entry");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  bool raw = false;
  const core::NoteData note = take_note(in, &raw);
  if (!all_utf8(note)) {
    bool refused = false;
    try {
      core::write_note_json(note);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    fuzz::require(refused, "a string that is not UTF-8 is refused");
    return 0;
  }
  const std::string written = core::write_note_json(note);
  fuzz::require(fuzz::pure_ascii(written), "the file is pure ASCII");
  fuzz::require(fuzz::clean_lines(written), "no trailing blanks, even indents, no final newline");
  fuzz::require(written == fuzz::expected_note_layout(note), "the writer follows the layout");
  check_reads_back(note, written);
  return 0;
}
