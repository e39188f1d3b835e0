// A note as PDF, drawn with cairo and pango: the note's fonts, sizes and
// formats, headings, lists with hanging indents, clickable links and a page
// number at each foot; its text can be selected and extracted. cairo and pango
// are opened when a PDF is first written (shared_library.h), never at start-up.
// No Tk here.
// Thread: any thread; each call opens its own drawing surface.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/styled_text.h"

namespace core {

/// The paper a PDF is laid out on, with 2 cm margins.
enum class Paper { a4, letter };

/// Returns the paper of the user's locale: US Letter where the territory uses it (en_US, en_CA, es_MX, fr_CA,
/// en_PH, es_CL, ...), else A4. Reads LC_ALL, then LC_PAPER, then LANG through `getenv`.
Paper paper_for_locale(const std::function<const char*(const char*)>& getenv);

/// Writes `lines` as a PDF document titled `title` into `pdf`. False with `err` when cairo or pango cannot
/// be opened or drawing fails.
bool pdf_from(const std::vector<StyledLine>& lines, const std::string& title, Paper paper, std::string* pdf,
              Error* err);

}  // namespace core
