// Taking a note out of the program: Markdown, HTML, PDF or plain text, chosen
// by the name it is written to, and written as crash-safely as the note. No Tk.
// Thread: any thread; no shared state (the export runs on the save writer).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/disk.h"
#include "core/error.h"
#include "core/note_file.h"
#include "core/pdf_writer.h"

namespace core {

/// What a note is exported as.
enum class ExportFormat { markdown, html, pdf, text };

/// Returns the format a file name's extension names, in any case: .md and .markdown, .html and .htm, .pdf,
/// .txt; nullopt for anything else.
std::optional<ExportFormat> export_format_of(std::string_view path);

/// Returns the lines of a note as the note file holds them (text and format ranges); they view its text.
std::vector<StyledLine> styled_lines(const NoteData& note);
/// A temporary note would leave the lines dangling.
std::vector<StyledLine> styled_lines(NoteData&& note) = delete;

/// Sets `bytes` to the note in `format`: Markdown (markdown_writer.h), an HTML document (html_writer.h), a
/// PDF on `paper` (pdf_writer.h) or the text as it is, UTF-8.
/// False with `err` when the PDF cannot be drawn.
bool export_bytes(const NoteData& note, ExportFormat format, Paper paper, std::string* bytes, Error* err);

/// Writes the note to `path` in the format its extension names (temporary file, flush, rename: an old file
/// there is replaced only once the new one is complete). Refuses, with `err`, an extension it does not
/// know and a path that is there but not a regular file (a directory, a FIFO: never opened, so never
/// blocking); a failed write leaves the old file and says why with the path. Markdown and HTML are made in
/// parts, each written out as it comes: a large note's on this thread and, on a machine of four processors
/// or more, one it starts for the time.
bool export_note(Disk& disk, const NoteData& note, const std::string& path, Paper paper, Error* err);

/// Reads the note file at `path` for export (never blocking: what is not a regular file is refused), its
/// ranges up to any fault in the file. False with `err` (reason and path) when it cannot be read as a note.
bool read_note_for_export(Disk& disk, const std::string& path, NoteData* note, Error* err);

}  // namespace core
