// The rules of lists and checklists, over the text of one line or a run of
// lines: which lines are list items, and what typing a space, Return, Tab,
// Shift+Tab or BackSpace, or a toggle, does to them. Each rule returns the
// edit to make; the editor applies it to the text widget. No Tk here.
//
// A list item is a line that starts with a marker after 4 spaces of
// indentation per level (levels 0 to MAX_LIST_LEVEL, eight in all):
//   "• "  a bullet (U+2022)       "1. "  a numbered item (digits, full stop)
//   "☐ "  an open task (U+2610)   "☑ "  a done task (U+2611)
// Columns are UTF-16 code units of the line (utf16_units.h), as Tk counts.
// Thread: any thread; pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/// The deepest level of indentation: levels run from 0 (none) to this, 4 spaces each.
inline constexpr int MAX_LIST_LEVEL = 7;
/// The spaces of one level of indentation.
inline constexpr int LIST_INDENT = 4;

/// What marks an item.
enum class ItemKind { bullet, number, unchecked, checked };

/// A list item as read from its line.
struct ListItem {
  ItemKind kind = ItemKind::bullet;
  int level = 0;               // 0 .. MAX_LIST_LEVEL
  int number = 0;              // a numbered item's number, else 0
  std::string marker;          // the marker with its space: "• ", "12. ", "☐ "
  std::size_t marker_start = 0;  // the column where the marker begins (LIST_INDENT * level)
  std::size_t text_start = 0;    // the column where the item's text begins, just after the marker
};

/// A place in the text: a line (0 is the first of the lines a rule was given) and a column.
struct TextPos {
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const TextPos&) const = default;
};

/// One replacement: columns [from, to) of line `line` (as the rule was given it) become `text`, which may
/// hold a newline (Return makes a line).
struct Replacement {
  std::size_t line = 0;
  std::size_t from = 0;
  std::size_t to = 0;
  std::string text;
  bool operator==(const Replacement&) const = default;
};

/// What a rule does: its replacements, in order of place and never overlapping (none when the key is
/// taken but nothing changes, as Tab at the deepest level), and where the cursor goes in the text as it is
/// after all of them.
struct ListEdit {
  std::vector<Replacement> replacements;
  TextPos cursor;
};

/// The kinds a toggle sets: a checklist takes both task markers.
enum class ListStyle { bullets, numbers, checklist };

/// Returns the item `line` holds, or nullopt for a plain line (no marker, or indentation that is not a
/// whole number of levels up to MAX_LIST_LEVEL).
std::optional<ListItem> parse_item(std::string_view line);

/// A space typed at `column` of `line` (the line before the space goes in): when what precedes it is
/// indentation and "-" or "*", the two become "• "; "[]" or "[ ]" becomes "☐ ". The space is part of the
/// marker. nullopt when the space is an ordinary one (the caller types it).
std::optional<ListEdit> on_space(std::string_view line, std::size_t column);

/// Return at `column` of `line`. In an item's text (at its end or in the middle) the line is split and the
/// new line gets the same indentation and marker, a number one more, a done task an open one. On an
/// item holding only its marker, the marker and indentation go and the list ends (no new line). nullopt on
/// a plain line or with the cursor before the item's text.
std::optional<ListEdit> on_return(std::string_view line, std::size_t column);

/// Tab (or Shift+Tab when `outdent`) at `column` of `line`: with the cursor in the marker or at the start of
/// the item's text, the item moves one level in (at most MAX_LIST_LEVEL) or out (at least 0); at the limit
/// the key is taken and nothing changes. nullopt elsewhere.
std::optional<ListEdit> on_tab(std::string_view line, std::size_t column, bool outdent);

/// Return at `column` of line `line` of `lines`, a run of lines around it: on_return, and when it starts a
/// numbered item, the numbered items after it at its level count on after the new one (down to the end of
/// their run: a line that is no item, an item less deep or one at that level that is not numbered; deeper
/// items are passed over). Lines and cursor are those of `lines`.
std::optional<ListEdit> on_return_in(const std::vector<std::string>& lines, std::size_t line, std::size_t column);

/// Tab or Shift+Tab at `column` of line `line` of `lines`: on_tab, and when the item is numbered, it takes the
/// number that follows the one above it at its new level (1 when none), the items after it at its new level
/// count on from it, and those at the level it left count on without it (on an outdent, they begin a new
/// run under it from 1).
std::optional<ListEdit> on_tab_in(const std::vector<std::string>& lines, std::size_t line, std::size_t column,
                                  bool outdent);

/// BackSpace at `column` of `line`: at the start of an item's text the marker goes and the text (and the
/// indentation) stays. nullopt elsewhere.
std::optional<ListEdit> on_backspace(std::string_view line, std::size_t column);

/// Toggles `style` over a run of lines, the cursor at `cursor`: when every non-empty line already is an
/// item of that style, their markers go; otherwise every non-empty line becomes one, in place of any other
/// marker (numbers run 1., 2., 3. at each level, starting again under a shallower item). A plain line keeps
/// its indentation as the level, at most MAX_LIST_LEVEL. Blank lines are left alone, unless the run is that
/// one line (the cursor's, with nothing selected): it takes the marker, and a list begins there.
ListEdit toggle_list(const std::vector<std::string>& lines, ListStyle style, TextPos cursor);

/// Toggles a task item between open and done ("☐ " <-> "☑ "); nullopt for any other line.
std::optional<ListEdit> toggle_check(std::string_view line, std::size_t column);

/// Returns `lines` with the edit's replacements made (the lines a Return makes split out); for tests and
/// for callers that edit strings.
std::vector<std::string> apply_edit(const std::vector<std::string>& lines, const ListEdit& edit);

}  // namespace core
