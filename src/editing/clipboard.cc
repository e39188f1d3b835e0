#include "editing/clipboard.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/format_kinds.h"
#include "core/html_reader.h"
#include "core/html_writer.h"
#include "core/note_file.h"
#include "core/styled_text.h"
#include "core/utf16_units.h"
#include "editing/text_position.h"
#include "state/commands.h"
#include "tk/call.h"
#include "tk/callback.h"

namespace editing {

namespace {

// Where the selection handlers find what they serve: the copied text from the copy on, the HTML once
// a program asked for it. Only this file sets them.
constexpr const char* TEXT_VARIABLE = "::pw_clipboard_text";
constexpr const char* HTML_VARIABLE = "::pw_clipboard_html";
/// Makes the variable named by its one argument hold what it serves (the HTML is built on the first ask).
constexpr const char* FILL_COMMAND = "pw_clipboard_fill";
/// Told, with the copy's number, that another window or program took the clipboard.
constexpr const char* LOST_COMMAND = "pw_clipboard_lost";
/// Told of each call of the editor's command while a copy's formats are still to be read (an execution
/// trace): before the first that changes the text or a format tag, they are read.
constexpr const char* CHANGE_COMMAND = "pw_clipboard_change";
/// The handlers' body: Tk appends the offset and the most characters it wants to the handler's words.
/// A fixed script; the data reaches it only as the variable's value.
constexpr const char* SERVE_PARAMETERS = "variable offset count";
constexpr const char* SERVE_BODY =
    "pw_clipboard_fill $variable\n"
    "string range [set $variable] $offset [expr {$offset + $count - 1}]";

/// What a copy took: the selected text and its format ranges, as they were then. Reading ten thousand
/// ranges costs several times what taking the text does, so they are read when first needed (a paste,
/// a program asking for the HTML) or just before the editor's first change after the copy, whichever
/// comes first; until then the editor holds them as they were.
struct Snapshot {
  tk::Obj text;  // the text as Tk gave it
  Pos from;      // where the selection was
  Pos to;
  std::optional<std::vector<core::PlannedRange>> ranges;  // positions as if the text began at "1.0"
  bool html_made = false;
  std::uint64_t number = 0;  // which copy this is
};

/// Returns true when the editor command's words (the path first) change its text or a format tag.
bool changes_note(const std::vector<std::string>& words) {
  if (words.size() < 2) return false;
  const std::string& command = words[1];
  if (command == "insert" || command == "delete" || command == "replace") return true;
  if (command != "tag" || words.size() < 4) return false;
  if (words[2] != "add" && words[2] != "remove" && words[2] != "delete") return false;
  for (std::size_t i = 3; i < words.size(); ++i)
    if (core::is_format_tag(words[i])) return true;
  return false;
}

/// The position `at` (not before `origin`) as counted from `origin` taken as "1.0".
Pos relative(Pos at, Pos origin) {
  if (at.line == origin.line) return Pos{1, at.ch - origin.ch};
  return Pos{at.line - origin.line + 1, at.ch};
}

/// The position `at`, counted from "1.0", moved to start at `origin`.
Pos absolute(Pos at, Pos origin) {
  if (at.line == 1) return Pos{origin.line, origin.ch + at.ch};
  return Pos{origin.line + at.line - 1, at.ch};
}

/// The look a loaded note gives each kind's tags: pasted formats look like the note's own.
widgets::TagStyle look_of(const core::FormatKind& kind) {
  widgets::TagStyle style;
  if (!kind.load_font.empty()) style.font = {std::string(kind.load_font)};
  style.underline = kind.decoration == "-underline";
  style.overstrike = kind.decoration == "-overstrike";
  return style;
}

/// Returns the bytes Tk gives as hexadecimal words ("0x3c 0x62 ...": data of a type it does not know as
/// text), or `got` itself when it is not such a list.
std::string bytes_of(const std::string& got) {
  std::string bytes;
  bytes.reserve(got.size() / 5 + 1);
  std::size_t i = 0;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (i < got.size()) {
    if (got[i] == ' ' || got[i] == '\n' || got[i] == '\t') {
      ++i;
      continue;
    }
    if (i + 2 >= got.size() || got[i] != '0' || (got[i + 1] != 'x' && got[i + 1] != 'X') || hex(got[i + 2]) < 0)
      return got;
    int value = hex(got[i + 2]);
    i += 3;
    if (i < got.size() && hex(got[i]) >= 0) value = value * 16 + hex(got[i++]);
    if (i < got.size() && got[i] != ' ' && got[i] != '\n' && got[i] != '\t') return got;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

/// The main editor's clipboard: the snapshot of the last copy, and pastes. Made by
/// register_clipboard_commands and held by the commands it registers; UI thread only.
class Clipboard {
 public:
  explicit Clipboard(app::AppState& state) : state_(state) {}

  /// Puts the selection on the clipboard; false when nothing is selected.
  bool copy() {
    std::optional<widgets::TextSpan> selection = widgets::editor_selection(state_.editor);
    if (!selection) return false;
    Tcl_Interp* interp = state_.interp;
    const std::string& box = state_.window.textbox;
    Snapshot snapshot;
    snapshot.text = tk::call_obj(interp, {box, "get", selection->first, selection->second});
    snapshot.from = parse_pos(selection->first);
    snapshot.to = parse_pos(selection->second);
    snapshot.number = ++copies_;
    snapshot_ = std::move(snapshot);
    watch_changes(true);
    tk::call(interp, {"set", TEXT_VARIABLE, snapshot_->text.share()});
    tk::call(interp, {"unset", "-nocomplain", HTML_VARIABLE});
    tk::call(interp, {"selection", "own", "-selection", "CLIPBOARD", "-command",
                      tk::make_list({LOST_COMMAND, std::to_string(snapshot_->number)}), box});
    return true;
  }

  /// Copies the selection, then deletes it (one undo step, the save armed by the change).
  void cut() {
    if (!copy()) return;
    tk::call(state_.interp, {state_.window.textbox, "delete", "sel.first", "sel.last"});
  }

  /// Pastes over the selection, or at the cursor: this program's own copy with its formats, another
  /// program's text/html with the formats it has, or plain text. `plain` leaves every format out.
  void paste(bool plain) {
    Tcl_Interp* interp = state_.interp;
    const std::string& box = state_.window.textbox;
    if (snapshot_ && owns_clipboard()) {
      std::string text = tk::text_of(snapshot_->text);
      std::vector<core::PlannedRange> ranges = plain ? std::vector<core::PlannedRange>() : taken_ranges();
      insert(text, plain ? nullptr : &ranges);
      return;
    }
    // What the owner offers; when it cannot say, text is asked for as Tk's own paste does.
    std::vector<std::string> targets = offered_targets();
    auto offers = [&targets](std::string_view target) {
      return std::find(targets.begin(), targets.end(), target) != targets.end();
    };
    bool text_offered = targets.empty() || offers("UTF8_STRING") || offers("STRING") || offers("TEXT") ||
                        offers("COMPOUND_TEXT");
    if (offers("text/html") && (!plain || !text_offered)) {
      std::optional<std::string> html = offered_html();
      if (html) {
        core::HtmlText read = core::read_html(*html);
        if (read.cuts.any()) core::print(core::PASTE_CUT, core::describe_cuts(read.cuts));
        if (!read.text.empty() || !text_offered) {
          insert(read.text, plain ? nullptr : &read.ranges);
          return;
        }
      }
    }
    std::string text;
    try {
      // As Tk's own paste reads it: UTF8_STRING, else STRING.
      text = tk::call(interp, {"::tk::GetSelection", box, "CLIPBOARD"});
    } catch (const std::exception&) {
      return;  // nothing on the clipboard, or nothing that is text
    }
    insert(text, nullptr);
  }

  /// Makes `variable` hold what its handler serves.
  void fill(const std::string& variable) {
    if (variable != HTML_VARIABLE || !snapshot_ || snapshot_->html_made) return;
    std::string content = tk::text_of(snapshot_->text) + "\n";
    std::string html = "<html><head><meta charset=\"utf-8\"></head><body>";
    html += core::html_fragment(core::styled_lines(content, taken_ranges()));
    html += "</body></html>";
    tk::call(state_.interp, {"set", HTML_VARIABLE, tk::make_string(html)});
    snapshot_->html_made = true;
  }

  /// Another window or program took the clipboard from copy number `number`: its snapshot goes.
  void lost(std::uint64_t number) {
    if (!snapshot_ || snapshot_->number != number) return;
    snapshot_.reset();
    watch_changes(false);
    tk::call(state_.interp, {"unset", "-nocomplain", TEXT_VARIABLE, HTML_VARIABLE});
  }

  /// The editor's command is about to run `command` (a Tcl command line, the path first): reads the
  /// copy's formats first when it changes the note.
  void before_call(const std::string& command) {
    if (!snapshot_ || snapshot_->ranges) return;
    if (changes_note(tk::split_list(state_.interp, tk::make_string(command)))) taken_ranges();
  }

 private:
  /// Returns the copy's format ranges, reading them from the editor if they are not read yet.
  const std::vector<core::PlannedRange>& taken_ranges() {
    if (!snapshot_->ranges) {
      snapshot_->ranges = ranges_in(snapshot_->from, snapshot_->to);
      watch_changes(false);
    }
    return *snapshot_->ranges;
  }

  /// Puts the execution trace on the editor's command (`on`), or takes it away.
  void watch_changes(bool on) {
    if (on == watching_) return;
    watching_ = on;
    try {
      tk::call(state_.interp, {"trace", on ? "add" : "remove", "execution", state_.window.textbox, "enter",
                               CHANGE_COMMAND});
    } catch (const std::exception&) {
      // The command went away (the window is being destroyed): there is nothing left to watch.
      if (on) throw;
    }
  }

  bool owns_clipboard() {
    try {
      return tk::call(state_.interp, {"selection", "own", "-displayof", state_.window.textbox, "-selection",
                                      "CLIPBOARD"}) == state_.window.textbox;
    } catch (const std::exception&) {
      return false;
    }
  }

  /// The types the clipboard's owner offers (TARGETS); none when it does not say.
  std::vector<std::string> offered_targets() {
    try {
      return tk::call_list(state_.interp, {"selection", "get", "-displayof", state_.window.textbox, "-selection",
                                           "CLIPBOARD", "-type", "TARGETS"});
    } catch (const std::exception&) {
      return {};
    }
  }

  /// The text/html another program offers, as bytes; nothing when it offers none.
  std::optional<std::string> offered_html() {
    try {
      return bytes_of(tk::call(state_.interp, {"selection", "get", "-displayof", state_.window.textbox, "-selection",
                                               "CLIPBOARD", "-type", "text/html"}));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  /// The format ranges over [from, to), cut to it, counted from its start.
  std::vector<core::PlannedRange> ranges_in(Pos from, Pos to) {
    std::vector<core::PlannedRange> ranges;
    widgets::editor_visit_tag_spans(state_.editor, core::FORMAT_TAG_PREFIX,
                                    [&](std::string_view tag, std::vector<widgets::TextSpan>& spans) {
                                      const core::FormatKind* kind = core::kind_of_tag(tag);
                                      if (kind == nullptr) return;
                                      for (const widgets::TextSpan& span : spans) {
                                        Pos start = std::max(parse_pos(span.first), from);
                                        Pos end = std::min(parse_pos(span.second), to);
                                        if (!(start < end)) continue;
                                        ranges.push_back(core::PlannedRange{std::string(kind->name),
                                                                            index_of(relative(start, from)),
                                                                            index_of(relative(end, from))});
                                      }
                                    });
    return ranges;
  }

  /// Puts `text` over the selection or at the cursor in one change of the editor (one undo step). With
  /// `ranges` (counted from the text's start) the text carries exactly those formats, each a new tag;
  /// without, it takes the tags around it as typed text does.
  void insert(const std::string& text, const std::vector<core::PlannedRange>* ranges) {
    if (text.empty()) return;
    Tcl_Interp* interp = state_.interp;
    const std::string& box = state_.window.textbox;
    std::optional<widgets::TextSpan> selection = widgets::editor_selection(state_.editor);
    if (selection) {
      // The closing newline stays, and the text goes exactly where the selection began.
      std::string last = widgets::editor_index(state_.editor, "end - 1 chars");
      if (parse_pos(selection->second) > parse_pos(last)) selection->second = last;
      if (!(parse_pos(selection->first) < parse_pos(selection->second))) selection.reset();
    }
    Pos start = parse_pos(selection ? selection->first : widgets::editor_index(state_.editor, "insert"));

    std::vector<tk::Arg> words;
    words.emplace_back(box);
    if (selection) {
      words.emplace_back("replace");
      words.emplace_back(selection->first);
      words.emplace_back(selection->second);
    } else {
      words.emplace_back("insert");
      words.emplace_back(index_of(start));
    }
    if (ranges == nullptr) {
      words.emplace_back(text);
    } else {
      add_pieces(text, *ranges, start, &words);
    }
    tk::call_words(interp, words);
    Pos end = pos_after(start, text);
    tk::call(interp, {box, "mark", "set", "insert", index_of(end)});
    tk::call(interp, {box, "see", "insert"});
  }

  /// Appends `text` as pieces, each with the list of format tags over it, to an insert's words; gives each
  /// new tag its look first.
  void add_pieces(const std::string& text, const std::vector<core::PlannedRange>& ranges, Pos start,
                  std::vector<tk::Arg>* words) {
    std::vector<std::size_t> line_starts = {0};
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      line_starts.push_back(at + 1);
    auto byte_of = [&](Pos at) -> std::size_t {
      if (at.line < 1 || static_cast<std::size_t>(at.line) > line_starts.size()) return text.size();
      std::size_t begin = line_starts[at.line - 1];
      std::size_t end = static_cast<std::size_t>(at.line) < line_starts.size() ? line_starts[at.line] - 1 : text.size();
      return begin + core::byte_offset_of_units(std::string_view(text).substr(begin, end - begin),
                                                static_cast<std::size_t>(std::max(at.ch, 0)));
    };
    // Each range as a tag over bytes [from, to): the events where tags start and stop.
    std::vector<std::string> tags;
    struct Event {
      std::size_t at;
      bool opens;
      std::size_t tag;
    };
    std::vector<Event> events;
    for (const core::PlannedRange& range : ranges) {
      const core::FormatKind* kind = range.type ? core::find_kind(*range.type) : nullptr;
      if (kind == nullptr) continue;
      Pos from;
      Pos to;
      try {
        from = parse_pos(range.start);
        to = parse_pos(range.end);
      } catch (const std::exception&) {
        continue;
      }
      std::size_t first = byte_of(from);
      std::size_t last = byte_of(to);
      if (first >= last) continue;
      tags.push_back(core::format_tag_name(std::string(kind->name), index_of(absolute(from, start)),
                                           index_of(absolute(to, start))));
      events.push_back(Event{first, true, tags.size() - 1});
      events.push_back(Event{last, false, tags.size() - 1});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    style_new_tags(tags);

    std::vector<int> open(tags.size(), 0);
    std::size_t at = 0;
    auto piece = [&](std::size_t until) {
      if (until <= at) return;
      std::vector<std::string> on;
      for (std::size_t tag = 0; tag < tags.size(); ++tag)
        if (open[tag] > 0) on.push_back(tags[tag]);
      words->emplace_back(std::string_view(text).substr(at, until - at));
      words->emplace_back(tk::make_list(on));
      at = until;
    };
    for (const Event& event : events) {
      piece(event.at);
      open[event.tag] += event.opens ? 1 : -1;
    }
    piece(text.size());
  }

  /// Gives each tag the editor does not define yet the look of its kind.
  void style_new_tags(const std::vector<std::string>& tags) {
    if (tags.empty()) return;
    std::vector<std::string> names = widgets::editor_tag_names(state_.editor);
    std::set<std::string> defined(names.begin(), names.end());
    for (const std::string& tag : tags) {
      if (!defined.insert(tag).second) continue;
      const core::FormatKind* kind = core::kind_of_tag(tag);
      if (kind != nullptr) widgets::editor_style_tag(state_.editor, tag, look_of(*kind));
    }
  }

  app::AppState& state_;
  std::optional<Snapshot> snapshot_;
  std::uint64_t copies_ = 0;
  bool watching_ = false;  // the execution trace is on the editor's command
};

}  // namespace

void register_clipboard_commands(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  auto clipboard = std::make_shared<Clipboard>(state);
  tk::create_command(interp, app::CUT_COMMAND, [clipboard](const auto&) { clipboard->cut(); });
  tk::create_command(interp, app::COPY_COMMAND, [clipboard](const auto&) { clipboard->copy(); });
  tk::create_command(interp, app::PASTE_COMMAND, [clipboard](const auto&) { clipboard->paste(false); });
  tk::create_command(interp, app::PASTE_PLAIN_TEXT_COMMAND, [clipboard](const auto&) { clipboard->paste(true); });
  tk::create_command(interp, FILL_COMMAND, [clipboard](const std::vector<std::string>& args) {
    if (args.size() == 1) clipboard->fill(args[0]);
  });
  tk::create_command(interp, LOST_COMMAND, [clipboard](const std::vector<std::string>& args) {
    if (args.size() == 1) clipboard->lost(std::stoull(args[0]));
  });
  tk::create_command(interp, CHANGE_COMMAND, [clipboard](const std::vector<std::string>& args) {
    if (!args.empty()) clipboard->before_call(args[0]);
  });
  tk::Obj serve = tk::make_list({SERVE_PARAMETERS, SERVE_BODY});
  struct Handler {
    const char* type;
    const char* format;
    const char* variable;
  };
  for (const Handler& handler : {Handler{"UTF8_STRING", "UTF8_STRING", TEXT_VARIABLE},
                                 Handler{"STRING", "STRING", TEXT_VARIABLE},
                                 Handler{"text/html", "UTF8_STRING", HTML_VARIABLE}})
    tk::call(interp, {"selection", "handle", "-selection", "CLIPBOARD", "-type", handler.type, "-format",
                      handler.format, state.window.textbox, tk::make_list({"apply", serve.share(), handler.variable})});
}

}  // namespace editing
