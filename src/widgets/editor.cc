#include "widgets/editor.h"

#include "tk/call.h"
#include "tk/callback.h"

namespace widgets {

namespace {
/// The command for calls that only read: they need not pass the change watch.
const std::string& reader(const Editor& editor) { return editor.reader.empty() ? editor.path : editor.reader; }
}  // namespace

std::string editor_text(const Editor& editor) { return tk::call(editor.interp, {reader(editor), "get", "1.0", "end"}); }

std::vector<std::string> editor_tag_names(const Editor& editor) {
  return tk::call_list(editor.interp, {reader(editor), "tag", "names"});
}

std::vector<std::string> editor_tags_at(const Editor& editor, const std::string& position) {
  return tk::call_list(editor.interp, {reader(editor), "tag", "names", position});
}

std::vector<TagSpans> editor_tag_spans(const Editor& editor, std::string_view prefix) {
  std::vector<TagSpans> out;
  for (std::string& tag : editor_tag_names(editor)) {
    if (!std::string_view(tag).starts_with(prefix)) continue;
    std::vector<std::string> bounds = tk::call_list(editor.interp, {reader(editor), "tag", "ranges", tag});
    TagSpans entry{std::move(tag), {}};
    entry.spans.reserve(bounds.size() / 2);
    for (size_t i = 0; i + 1 < bounds.size(); i += 2) entry.spans.emplace_back(bounds[i], bounds[i + 1]);
    out.push_back(std::move(entry));
  }
  return out;
}

void editor_replace_text(const Editor& editor, std::string_view text, std::string_view prefix) {
  Tcl_Interp* interp = editor.interp;
  tk::call(interp, {editor.path, "delete", "1.0", "end"});
  // Tags are stripped while the widget is empty: its closing newline is then
  // the only character a tag can still be on, and text inserted into an empty
  // widget takes no tags.
  for (const std::string& tag : editor_tags_at(editor, "1.0"))
    if (std::string_view(tag).starts_with(prefix)) tk::call(interp, {editor.path, "tag", "remove", tag, "1.0", "end"});
  if (text.ends_with('\n')) text.remove_suffix(1);
  tk::call(interp, {editor.path, "insert", "1.0", text});
  tk::call(interp, {editor.path, "edit", "reset"});
}

void editor_style_tag(const Editor& editor, const std::string& tag, const TagStyle& style) {
  Tcl_Interp* interp = editor.interp;
  if (style.font.size() == 1)
    tk::call(interp, {editor.path, "tag", "configure", tag, "-font", style.font[0]});
  else if (!style.font.empty())
    tk::call(interp, {editor.path, "tag", "configure", tag, "-font", tk::make_list(style.font)});
  else if (!style.underline && !style.overstrike)
    tk::call(interp, {editor.path, "tag", "configure", tag});
  if (style.underline) tk::call(interp, {editor.path, "tag", "configure", tag, "-underline", 1});
  if (style.overstrike) tk::call(interp, {editor.path, "tag", "configure", tag, "-overstrike", 1});
}

void editor_add_tag(const Editor& editor, const std::string& tag, const std::vector<TextSpan>& spans) {
  if (spans.empty()) return;
  std::vector<tk::Arg> words;
  words.reserve(3 + spans.size() * 2);
  words.emplace_back(editor.path);
  words.emplace_back("tag");
  words.emplace_back("add");
  words.emplace_back(tag);
  for (const TextSpan& span : spans) {
    words.emplace_back(span.first);
    words.emplace_back(span.second);
  }
  tk::call_words(editor.interp, words);
}

void editor_remove_tag(const Editor& editor, const std::string& tag, const TextSpan& span) {
  tk::call(editor.interp, {editor.path, "tag", "remove", tag, span.first, span.second});
}

std::optional<TextSpan> editor_selection(const Editor& editor) {
  std::vector<std::string> bounds = tk::call_list(editor.interp, {reader(editor), "tag", "ranges", "sel"});
  if (bounds.size() < 2) return std::nullopt;
  return TextSpan{bounds.front(), bounds.back()};
}

std::string editor_insert_mark(const Editor& editor) { return editor_index(editor, "insert"); }

void editor_set_insert(const Editor& editor, const std::string& position) {
  tk::call(editor.interp, {editor.path, "mark", "set", "insert", position});
}

std::string editor_index(const Editor& editor, const std::string& index) {
  return tk::call(editor.interp, {reader(editor), "index", index});
}

void editor_delete(const Editor& editor, const TextSpan& span) {
  tk::call(editor.interp, {editor.path, "delete", span.first, span.second});
}

void editor_watch_changes(Editor& editor, std::function<bool()> active, TextChangeHook before, TextChangeHook after) {
  editor.reader = tk::wrap_command(editor.interp, editor.path, {"insert", "delete", "replace"}, std::move(active),
                                   std::move(before), std::move(after));
}

}  // namespace widgets
