#include "core/note_export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>
#include <utility>

#include "core/atomic_write.h"
#include "core/html_writer.h"
#include "core/markdown_writer.h"

namespace core {

namespace {

/// The size of a part of a Markdown or HTML export, in bytes of the note: small enough that the first is
/// soon written out and the two threads end close together, large enough that a part costs little more
/// than its lines.
constexpr std::size_t PART_BYTES = 128 * 1024;
/// Returns the threads that make parts besides the exporting one, which makes them too between its writes:
/// one where the machine has four processors or more. Two processors are often one core's two threads (on
/// the machine this was measured on, two threads making parts each ran at about half speed), and there a
/// helper's start and waking cost what it saves.
int part_helpers() { return std::thread::hardware_concurrency() >= 4 ? 1 : 0; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

/// The note's first line with text, for a PDF's title.
std::string title_of(const std::vector<StyledLine>& lines) {
  for (const StyledLine& line : lines) {
    std::string text = line.text();
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }
  return "";
}

}  // namespace

std::optional<ExportFormat> export_format_of(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, ExportFormat>, 6> EXTENSIONS = {{
      {"md", ExportFormat::markdown},
      {"markdown", ExportFormat::markdown},
      {"html", ExportFormat::html},
      {"htm", ExportFormat::html},
      {"pdf", ExportFormat::pdf},
      {"txt", ExportFormat::text},
  }};
  std::string extension = lower(name.substr(dot + 1));
  for (const auto& [known, format] : EXTENSIONS)
    if (extension == known) return format;
  return std::nullopt;
}

std::vector<StyledLine> styled_lines(const NoteData& note) {
  StyledNote styled(note);
  std::vector<StyledLine> lines(styled.size());
  for (std::size_t i = 0; i < styled.size(); ++i) styled.line(i, &lines[i]);
  return lines;
}

bool export_bytes(const NoteData& note, ExportFormat format, Paper paper, std::string* bytes, Error* err) {
  switch (format) {
    case ExportFormat::text:
      *bytes = note.content;
      return true;
    case ExportFormat::markdown:
      *bytes = markdown_from(StyledNote(note));
      return true;
    case ExportFormat::html:
      *bytes = html_document(StyledNote(note));
      return true;
    case ExportFormat::pdf: {
      std::vector<StyledLine> lines = styled_lines(note);
      return pdf_from(lines, title_of(lines), paper, bytes, err);
    }
  }
  return false;
}

bool export_note(Disk& disk, const NoteData& note, const std::string& path, Paper paper, Error* err) {
  std::optional<ExportFormat> format = export_format_of(path);
  if (!format) {
    *err = with_path(Error{NO_CODE, "unknown kind of file: name it .md, .html, .pdf or .txt"}, path);
    return false;
  }
  switch (disk.kind(path)) {
    case FileKind::directory:
      *err = with_path(system_error(EISDIR), path);
      return false;
    case FileKind::other:
      *err = with_path(Error{NOT_REGULAR_FILE, "not a regular file"}, path);
      return false;
    case FileKind::missing:
    case FileKind::file:
      break;
  }
  if (*format == ExportFormat::markdown || *format == ExportFormat::html) {
    // Made in parts, on two threads where the machine has the processors for it, each written out while
    // the later ones are made. A helper starts first, to be ready when the parts are.
    PartMaker parts(note.content.size() >= 2 * PART_BYTES ? part_helpers() : 0);
    const StyledNote styled(note);
    parts.start(styled.breaks(PART_BYTES), styled.size(), [&styled, format](std::size_t from, std::size_t to, std::string* out) {
      if (*format == ExportFormat::markdown)
        markdown_part(styled, from, to, out);
      else
        html_document_part(styled, from, to, out);
    });
    // Whatever way the write ends (a failure may leave parts unwritten, still being made), the helpers are
    // done before the lines they read from go.
    struct StopFirst {
      PartMaker& parts;
      ~StopFirst() { parts.stop(); }
    } stop_first{parts};
    return write_pieces_atomic(
        disk, path, [&parts](std::vector<const std::string*>* pieces, bool* last) { parts.next(pieces, last); }, err);
  }
  std::string bytes;
  if (!export_bytes(note, *format, paper, &bytes, err)) return false;
  return write_file_atomic(disk, path, bytes, err);
}

bool read_note_for_export(Disk& disk, const std::string& path, NoteData* note, Error* err) {
  std::string bytes;
  Error why;
  if (!disk.read_file(path, &bytes, &why)) {
    *err = with_path(why, path);
    return false;
  }
  NotePlan plan = read_note_json(bytes);
  switch (plan.status) {
    case NoteReadStatus::invalid_json:
      *err = with_path(Error{NO_CODE, "not a note file (not JSON)"}, path);
      return false;
    case NoteReadStatus::unreadable:
    case NoteReadStatus::not_object:
      *err = with_path(Error{NO_CODE, plan.error}, path);
      return false;
    case NoteReadStatus::ok:
    case NoteReadStatus::bad_shape:
      break;  // what came before a fault is exported, as the editor would show it
  }
  note->content = std::move(plan.content);
  note->formatting.clear();
  for (PlannedRange& range : plan.ranges) {
    if (!range.type) continue;
    note->formatting.push_back(FormatEntry{*range.type, {{std::move(range.start), std::move(range.end)}}});
  }
  return true;
}

}  // namespace core
