#include "core/list_rules.h"

#include <algorithm>

#include "core/utf16_units.h"

namespace core {

namespace {

constexpr std::string_view BULLET = "\xE2\x80\xA2 ";     // "• "
constexpr std::string_view UNCHECKED = "\xE2\x98\x90 ";  // "☐ "
constexpr std::string_view CHECKED = "\xE2\x98\x91 ";    // "☑ "
// A numbered item's number has at most this many digits, so the next one still fits an int.
constexpr std::size_t MAX_DIGITS = 9;

/// Returns the number of spaces that begin `text`.
std::size_t leading_spaces(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  return n;
}

/// Returns true if `text` holds nothing but spaces and tabs.
bool is_blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

/// The marker of a task of either kind.
bool is_task(ItemKind kind) { return kind == ItemKind::unchecked || kind == ItemKind::checked; }

/// Returns true if an item of `kind` belongs to `style`.
bool has_style(ItemKind kind, ListStyle style) {
  switch (style) {
    case ListStyle::bullets: return kind == ItemKind::bullet;
    case ListStyle::numbers: return kind == ItemKind::number;
    case ListStyle::checklist: return is_task(kind);
  }
  return false;
}

/// Returns the indentation of `level`.
std::string indentation(int level) { return std::string(static_cast<std::size_t>(LIST_INDENT * level), ' '); }

/// Returns the marker the line after `item` gets on Return.
std::string next_marker(const ListItem& item) {
  switch (item.kind) {
    case ItemKind::bullet: return std::string(BULLET);
    case ItemKind::number: return std::to_string(item.number + 1) + ". ";
    case ItemKind::unchecked:
    case ItemKind::checked: return std::string(UNCHECKED);
  }
  return std::string(BULLET);
}

/// Returns an edit of nothing that leaves the cursor at `column` of the first line.
ListEdit nothing_at(std::size_t column) { return ListEdit{{}, TextPos{0, column}}; }

/// Returns `column` of a line after `replacement` was made on that line.
std::size_t column_after(std::size_t column, const Replacement& replacement) {
  const std::size_t inserted = utf16_length(replacement.text);
  if (column >= replacement.to) return column - (replacement.to - replacement.from) + inserted;
  if (column >= replacement.from) return replacement.from + inserted;
  return column;
}

/// Returns the columns a numbered item's digits take.
std::size_t digits_of(const ListItem& item) { return item.marker.size() - 2; }

/// Numbers the numbered items at `level` after line `after` of `lines` on from `next`, to the end of their
/// run; deeper items are passed over.
void renumber_run(const std::vector<std::string>& lines, std::size_t after, int level, int next,
                  std::vector<Replacement>* out) {
  for (std::size_t i = after + 1; i < lines.size(); ++i) {
    const std::optional<ListItem> item = parse_item(lines[i]);
    if (!item || item->level < level) break;
    if (item->level > level) continue;
    if (item->kind != ItemKind::number) break;
    if (item->number != next)
      out->push_back(Replacement{i, item->marker_start, item->marker_start + digits_of(*item), std::to_string(next)});
    ++next;
  }
}

/// Returns the number an item at `level` on line `line` of `lines` follows on from: one more than the
/// nearest numbered item at `level` above it in its run, else 1.
int number_after_those_above(const std::vector<std::string>& lines, std::size_t line, int level) {
  for (std::size_t i = line; i-- > 0;) {
    const std::optional<ListItem> item = parse_item(lines[i]);
    if (!item || item->level < level) return 1;
    if (item->level > level) continue;
    return item->kind == ItemKind::number ? item->number + 1 : 1;
  }
  return 1;
}

/// Puts `edit`, a rule's edit of one line, at line `line`.
ListEdit moved_to(ListEdit edit, std::size_t line) {
  for (Replacement& replacement : edit.replacements) replacement.line += line;
  edit.cursor.line += line;
  return edit;
}

/// Sorts replacements into their order of place.
void sort_by_place(std::vector<Replacement>* replacements) {
  std::sort(replacements->begin(), replacements->end(),
            [](const Replacement& a, const Replacement& b) {
              if (a.line != b.line) return a.line < b.line;
              return a.from != b.from ? a.from < b.from : a.to < b.to;  // an insertion before what follows it
            });
}

}  // namespace

std::optional<ListItem> parse_item(std::string_view line) {
  // An item starts with its indentation, a marker or a digit; most lines start otherwise (the three
  // markers share their first byte).
  static_assert(BULLET[0] == UNCHECKED[0] && BULLET[0] == CHECKED[0]);
  if (line.empty() || (line[0] != ' ' && line[0] != BULLET[0] && (line[0] < '0' || line[0] > '9'))) return std::nullopt;
  const std::size_t indent = leading_spaces(line);
  if (indent % LIST_INDENT != 0 || indent / LIST_INDENT > static_cast<std::size_t>(MAX_LIST_LEVEL))
    return std::nullopt;
  const std::string_view rest = line.substr(indent);
  ListItem item;
  item.level = static_cast<int>(indent / LIST_INDENT);
  item.marker_start = indent;
  if (rest.starts_with(BULLET)) {
    item.kind = ItemKind::bullet;
    item.marker = BULLET;
  } else if (rest.starts_with(UNCHECKED)) {
    item.kind = ItemKind::unchecked;
    item.marker = UNCHECKED;
  } else if (rest.starts_with(CHECKED)) {
    item.kind = ItemKind::checked;
    item.marker = CHECKED;
  } else {
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > MAX_DIGITS || !rest.substr(digits).starts_with(". ")) return std::nullopt;
    item.kind = ItemKind::number;
    item.number = std::stoi(std::string(rest.substr(0, digits)));
    item.marker = rest.substr(0, digits + 2);
  }
  item.text_start = indent + utf16_length(item.marker);
  return item;
}

std::optional<ListEdit> on_space(std::string_view line, std::size_t column) {
  const std::string_view before = line.substr(0, byte_offset_of_units(line, column));
  const std::size_t indent = leading_spaces(before);
  if (indent % LIST_INDENT != 0 || indent / LIST_INDENT > static_cast<std::size_t>(MAX_LIST_LEVEL))
    return std::nullopt;
  const std::string_view typed = before.substr(indent);
  std::string_view marker;
  if (typed == "-" || typed == "*") marker = BULLET;
  else if (typed == "[]" || typed == "[ ]") marker = UNCHECKED;
  else return std::nullopt;
  const std::size_t end = utf16_length(before);
  return ListEdit{{Replacement{0, indent, end, std::string(marker)}}, TextPos{0, indent + utf16_length(marker)}};
}

std::optional<ListEdit> on_return(std::string_view line, std::size_t column) {
  const std::optional<ListItem> item = parse_item(line);
  if (!item || column < item->text_start) return std::nullopt;
  if (utf16_length(line) == item->text_start)  // only the marker: the list ends here
    return ListEdit{{Replacement{0, 0, item->text_start, ""}}, TextPos{0, 0}};
  const std::string prefix = indentation(item->level) + next_marker(*item);
  return ListEdit{{Replacement{0, column, column, "\n" + prefix}}, TextPos{1, utf16_length(prefix)}};
}

std::optional<ListEdit> on_tab(std::string_view line, std::size_t column, bool outdent) {
  const std::optional<ListItem> item = parse_item(line);
  if (!item || column < item->marker_start || column > item->text_start) return std::nullopt;
  if (outdent) {
    if (item->level == 0) return nothing_at(column);
    return ListEdit{{Replacement{0, 0, LIST_INDENT, ""}}, TextPos{0, column - LIST_INDENT}};
  }
  if (item->level == MAX_LIST_LEVEL) return nothing_at(column);
  return ListEdit{{Replacement{0, 0, 0, indentation(1)}}, TextPos{0, column + LIST_INDENT}};
}

std::optional<ListEdit> on_return_in(const std::vector<std::string>& lines, std::size_t line, std::size_t column) {
  if (line >= lines.size()) return std::nullopt;
  std::optional<ListEdit> edit = on_return(lines[line], column);
  if (!edit) return std::nullopt;
  ListEdit placed = moved_to(std::move(*edit), line);
  const std::optional<ListItem> item = parse_item(lines[line]);
  // A new numbered item (not the end of the list): those after it count on after it.
  if (item->kind == ItemKind::number && placed.cursor.line != line)
    renumber_run(lines, line, item->level, item->number + 2, &placed.replacements);
  return placed;
}

std::optional<ListEdit> on_tab_in(const std::vector<std::string>& lines, std::size_t line, std::size_t column,
                                  bool outdent) {
  if (line >= lines.size()) return std::nullopt;
  std::optional<ListEdit> edit = on_tab(lines[line], column, outdent);
  if (!edit) return std::nullopt;
  ListEdit placed = moved_to(std::move(*edit), line);
  const std::optional<ListItem> item = parse_item(lines[line]);
  if (item->kind != ItemKind::number || placed.replacements.empty()) return placed;
  const int level = item->level;
  const int moved = outdent ? level - 1 : level + 1;
  const int number = number_after_those_above(lines, line, moved);
  if (number != item->number) {
    // The digits change after the indentation does; the cursor follows both.
    const Replacement digits{line, item->marker_start, item->marker_start + digits_of(*item), std::to_string(number)};
    std::size_t cursor = column_after(column, digits);
    cursor = outdent ? cursor - LIST_INDENT : cursor + LIST_INDENT;
    placed.replacements.push_back(digits);
    placed.cursor.column = cursor;
  }
  renumber_run(lines, line, moved, number + 1, &placed.replacements);
  // The level it left: after an indent its followers count on without it; after an outdent they are
  // its own items now, from 1.
  renumber_run(lines, line, level, outdent ? 1 : number_after_those_above(lines, line, level), &placed.replacements);
  sort_by_place(&placed.replacements);
  return placed;
}

std::optional<ListEdit> on_backspace(std::string_view line, std::size_t column) {
  const std::optional<ListItem> item = parse_item(line);
  if (!item || column != item->text_start) return std::nullopt;
  return ListEdit{{Replacement{0, item->marker_start, item->text_start, ""}}, TextPos{0, item->marker_start}};
}

ListEdit toggle_list(const std::vector<std::string>& lines, ListStyle style, TextPos cursor) {
  std::vector<std::optional<ListItem>> items;
  bool all = true;
  bool any = false;
  // A blank line alone (the cursor's, nothing selected) takes a marker, so a list can begin there.
  const bool lone = lines.size() == 1;
  for (const std::string& line : lines) {
    items.push_back(parse_item(line));
    if (is_blank(line) && !lone) continue;
    any = true;
    if (!items.back() || !has_style(items.back()->kind, style)) all = false;
  }
  ListEdit edit{{}, cursor};
  if (!any) return edit;
  int numbers[MAX_LIST_LEVEL + 1] = {};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_blank(lines[i]) && !lone) continue;
    const std::optional<ListItem>& item = items[i];
    Replacement replacement{i, 0, 0, ""};
    if (all) {
      replacement.from = item->marker_start;
      replacement.to = item->text_start;
    } else {
      int level = 0;
      if (item) {
        level = item->level;
        replacement.from = item->marker_start;
        replacement.to = item->text_start;
      } else {
        // A plain line: its indentation, in whole levels, is the level; spaces beyond go.
        const std::size_t spaces = leading_spaces(lines[i]);
        level = static_cast<int>(std::min<std::size_t>(spaces / LIST_INDENT, MAX_LIST_LEVEL));
        replacement.from = static_cast<std::size_t>(LIST_INDENT * level);
        replacement.to = spaces;
      }
      switch (style) {
        case ListStyle::bullets: replacement.text = BULLET; break;
        case ListStyle::checklist:
          replacement.text = item && item->kind == ItemKind::checked ? CHECKED : UNCHECKED;
          break;
        case ListStyle::numbers:
          replacement.text = std::to_string(++numbers[level]) + ". ";
          std::fill(numbers + level + 1, numbers + MAX_LIST_LEVEL + 1, 0);
          break;
      }
      if (item && replacement.text == item->marker) continue;
    }
    if (i == cursor.line) edit.cursor.column = column_after(cursor.column, replacement);
    edit.replacements.push_back(std::move(replacement));
  }
  return edit;
}

std::optional<ListEdit> toggle_check(std::string_view line, std::size_t column) {
  const std::optional<ListItem> item = parse_item(line);
  if (!item || !is_task(item->kind)) return std::nullopt;
  // Only the box changes, one unit for one, so the cursor stays where it is.
  const std::string_view box = item->kind == ItemKind::checked ? UNCHECKED : CHECKED;
  return ListEdit{{Replacement{0, item->marker_start, item->marker_start + 1, std::string(box.substr(0, 3))}},
                  TextPos{0, column}};
}

std::vector<std::string> apply_edit(const std::vector<std::string>& lines, const ListEdit& edit) {
  std::vector<std::string> changed = lines;
  // From the last to the first, so the columns of those before still hold.
  for (auto it = edit.replacements.rbegin(); it != edit.replacements.rend(); ++it) {
    if (it->line >= changed.size()) continue;
    std::string& line = changed[it->line];
    const std::size_t from = byte_offset_of_units(line, it->from);
    const std::size_t to = std::max(from, byte_offset_of_units(line, it->to));
    line.replace(from, to - from, it->text);
  }
  std::vector<std::string> result;
  for (const std::string& line : changed) {
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\n', start)) != std::string::npos; start = end + 1)
      result.push_back(line.substr(start, end - start));
    result.push_back(line.substr(start));
  }
  return result;
}

}  // namespace core
