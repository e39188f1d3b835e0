// The one seam through which the program reads and changes an editor: a Tk
// text widget holding a note's text and its tags.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Tcl_Interp;

namespace widgets {

/// The command words an editor's calls are made of, made once per editor (defined in editor.cc).
struct EditorWords;

/// A Tk text widget that the program edits.
struct Editor {
  Tcl_Interp* interp = nullptr;
  std::string path;    // the widget's Tk path, e.g. ".textbox"
  std::string reader{};  // the command that reads without the change watch's detour ("" = path)
  mutable std::shared_ptr<const EditorWords> words{};  // made on first use, remade when a field above changes
};

/// A pair of text positions, start included and end excluded ("1.0", "1.5").
using TextSpan = std::pair<std::string, std::string>;

/// One tag and every range it covers, in text order.
struct TagSpans {
  std::string tag;
  std::vector<TextSpan> spans;
};

/// How a tag shows its text; an empty `font` sets none.
struct TagStyle {
  std::vector<std::string> font;  // a font name, or a description list ("-family" "Helvetica" ...)
  bool underline = false;
  bool overstrike = false;
};

/// Returns the whole text, with the closing newline the widget supplies.
std::string editor_text(const Editor& editor);

/// Returns the text between two positions (start included, end excluded), read past the change watch.
std::string editor_get(const Editor& editor, const std::string& start, const std::string& end);

/// Returns every tag whose name starts with `prefix`, in the widget's tag order (oldest first), with its ranges.
std::vector<TagSpans> editor_tag_spans(const Editor& editor, std::string_view prefix);

/// Receives one tag's name (valid only during the call) and its ranges (the receiver's to take).
using TagSpansVisitor = std::function<void(std::string_view tag, std::vector<TextSpan>& spans)>;

/// Hands every tag whose name starts with `prefix`, in tag order, to `visit` with its ranges as it reads
/// them: editor_tag_spans without a copy of each name.
void editor_visit_tag_spans(const Editor& editor, std::string_view prefix, const TagSpansVisitor& visit);

/// Returns the names of every tag the widget has defined, in tag order.
std::vector<std::string> editor_tag_names(const Editor& editor);

/// Returns the names of the tags on the character at `position`, in tag order.
std::vector<std::string> editor_tags_at(const Editor& editor, const std::string& position);

/// Empties the widget, strips every tag starting with `prefix` (tags stay defined with their styles),
/// inserts `text` without its final newline (the widget supplies its own) and forgets the undo history.
void editor_replace_text(const Editor& editor, std::string_view text, std::string_view prefix);

/// Gives a tag a style, replacing the options the style sets (the tag is created if new).
void editor_style_tag(const Editor& editor, const std::string& tag, const TagStyle& style);

/// Adds a tag over every span, in one call.
void editor_add_tag(const Editor& editor, const std::string& tag, const std::vector<TextSpan>& spans);

/// Adds many tags over spans in a row, as a load does: a tag the widget does not define yet gets its
/// style first, a tag it defines keeps its own look. The widget's tag names are read once, up front.
/// Its calls go to `reader`, past the change watch: the watch never looks at tag calls, and a load's
/// changes skip it anyway.
class TagLoader {
 public:
  /// Reads the names of the tags `editor` defines now. Throws tk::TclError.
  explicit TagLoader(const Editor& editor);
  /// Lets go of the names read.
  ~TagLoader();
  /// Adds `tag` over start..end, giving it `style` first when the widget does not define it yet. Throws tk::TclError.
  void add(std::string_view tag, const TagStyle& style, std::string_view start, std::string_view end);

 private:
  /// The names read and the words the calls use (defined in editor.cc).
  struct State;
  std::unique_ptr<State> state_;
};

/// Removes a tag from one span.
void editor_remove_tag(const Editor& editor, const std::string& tag, const TextSpan& span);

/// Returns the selection's bounds, or nothing when no text is selected.
std::optional<TextSpan> editor_selection(const Editor& editor);

/// Returns the insertion cursor's position ("line.char").
std::string editor_insert_mark(const Editor& editor);

/// Moves the insertion cursor to `position` (Tk keeps it inside the text).
void editor_set_insert(const Editor& editor, const std::string& position);

/// Returns an index expression ("end", "insert lineend") resolved to "line.char".
std::string editor_index(const Editor& editor, const std::string& index);

/// Deletes the text of one span.
void editor_delete(const Editor& editor, const TextSpan& span);

/// Called around a change to the text with the widget command's words ("insert", index, text ...).
using TextChangeHook = std::function<void(const std::vector<std::string>& words)>;

/// Runs `before` and `after` around every insert, delete and replace in the widget, whatever makes it
/// (typing, pasting, dropping, the program itself), while `active` says so (a load's changes skip them
/// without their words being copied). Installed once per widget; reads then bypass the watch.
void editor_watch_changes(Editor& editor, std::function<bool()> active, TextChangeHook before, TextChangeHook after);

}  // namespace widgets
