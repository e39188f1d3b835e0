#include "widgets/editor.h"

#include <utility>

#include "tk/call.h"
#include "tk/callback.h"

namespace widgets {

/// Every word an editor's calls repeat, kept as Tcl objects: Tcl then resolves the command and
/// Tk its subcommands once, not on every call of a load's or a save's thousands.
struct EditorWords {
  Tcl_Interp* interp = nullptr;
  std::string made_for_path;    // the editor's fields these words were made for
  std::string made_for_reader;
  tk::Obj writer;  // the widget's path, for changes: they pass the change watch and whatever else stands there
  tk::Obj reader;  // the widget's own command, for reads
  tk::Obj tag = tk::make_string("tag");
  tk::Obj add = tk::make_string("add");
  tk::Obj remove = tk::make_string("remove");
  tk::Obj ranges = tk::make_string("ranges");
  tk::Obj names = tk::make_string("names");
  tk::Obj configure = tk::make_string("configure");
  tk::Obj get = tk::make_string("get");
  tk::Obj start = tk::make_string("1.0");
  tk::Obj end = tk::make_string("end");
  tk::Obj font = tk::make_string("-font");
  tk::Obj underline = tk::make_string("-underline");
  tk::Obj overstrike = tk::make_string("-overstrike");
  tk::Obj on = tk::make_string("1");
};

namespace {

/// Returns the editor's words, made again when the editor changed since they were made.
std::shared_ptr<const EditorWords> words_of(const Editor& editor) {
  const EditorWords* words = editor.words.get();
  if (words == nullptr || words->interp != editor.interp || words->made_for_path != editor.path ||
      words->made_for_reader != editor.reader) {
    auto made = std::make_shared<EditorWords>();
    made->interp = editor.interp;
    made->made_for_path = editor.path;
    made->made_for_reader = editor.reader;
    made->writer = tk::make_string(editor.path);
    made->reader = tk::make_string(editor.reader.empty() ? editor.path : editor.reader);
    editor.words = std::move(made);
  }
  return editor.words;
}

/// Returns the object a style's font is given as; nothing when the style sets no font.
tk::Obj font_word(const TagStyle& style) {
  if (style.font.empty()) return tk::Obj();
  if (style.font.size() == 1) return tk::make_string(style.font[0]);
  return tk::make_list(style.font);
}

/// Gives `tag` its style in one call through `command`, `font` standing for the style's font (the tag
/// is created if new).
void configure_tag(Tcl_Interp* interp, const EditorWords& w, const tk::Obj& command, const tk::Obj& tag,
                   const TagStyle& style, tk::Obj font) {
  int options = (font ? 1 : 0) + (style.underline ? 1 : 0) + (style.overstrike ? 1 : 0);
  if (options == 0) {
    tk::call_obj(interp, {command, w.tag, w.configure, tag});
  } else if (options == 1 && font) {
    tk::call_obj(interp, {command, w.tag, w.configure, tag, w.font, std::move(font)});
  } else if (options == 1) {
    tk::call_obj(interp, {command, w.tag, w.configure, tag, style.underline ? w.underline : w.overstrike, w.on});
  } else {
    std::vector<tk::Arg> words;
    words.reserve(4 + 2 * options);
    for (const tk::Obj* word : {&command, &w.tag, &w.configure, &tag}) words.emplace_back(*word);
    if (font) {
      words.emplace_back(w.font);
      words.emplace_back(std::move(font));
    }
    if (style.underline) {
      words.emplace_back(w.underline);
      words.emplace_back(w.on);
    }
    if (style.overstrike) {
      words.emplace_back(w.overstrike);
      words.emplace_back(w.on);
    }
    tk::call_words(interp, words);
  }
}

}  // namespace

std::string editor_text(const Editor& editor) {
  auto w = words_of(editor);
  return tk::text_of(tk::call_obj(editor.interp, {w->reader, w->get, w->start, w->end}));
}

std::string editor_get(const Editor& editor, const std::string& start, const std::string& end) {
  auto w = words_of(editor);
  return tk::text_of(tk::call_obj(editor.interp, {w->reader, w->get, start, end}));
}

std::vector<std::string> editor_tag_names(const Editor& editor) {
  auto w = words_of(editor);
  return tk::call_list(editor.interp, {w->reader, w->tag, w->names});
}

std::vector<std::string> editor_tags_at(const Editor& editor, const std::string& position) {
  auto w = words_of(editor);
  return tk::call_list(editor.interp, {w->reader, w->tag, w->names, position});
}

void editor_visit_tag_spans(const Editor& editor, std::string_view prefix, const TagSpansVisitor& visit) {
  auto w = words_of(editor);
  Tcl_Interp* interp = editor.interp;
  // The names stay Tcl objects: only those with the prefix are read, and each is handed back to Tk
  // as it came.
  tk::List names(interp, tk::call_obj(interp, {w->reader, w->tag, w->names}));
  std::string scratch;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!names.starts_with(i, prefix)) continue;
    tk::List bounds(interp, tk::call_obj(interp, {w->reader, w->tag, w->ranges, names.obj(i)}));
    std::vector<TextSpan> spans;
    spans.reserve(bounds.size() / 2);
    for (size_t b = 0; b + 1 < bounds.size(); b += 2) spans.emplace_back(bounds.text(b), bounds.text(b + 1));
    visit(names.text_view(i, &scratch), spans);
  }
}

std::vector<TagSpans> editor_tag_spans(const Editor& editor, std::string_view prefix) {
  std::vector<TagSpans> out;
  editor_visit_tag_spans(editor, prefix, [&out](std::string_view tag, std::vector<TextSpan>& spans) {
    out.push_back(TagSpans{std::string(tag), std::move(spans)});
  });
  return out;
}

void editor_replace_text(const Editor& editor, std::string_view text, std::string_view prefix) {
  auto w = words_of(editor);
  Tcl_Interp* interp = editor.interp;
  tk::call_obj(interp, {w->writer, "delete", w->start, w->end});
  // Tags are stripped while the widget is empty: its closing newline is then
  // the only character a tag can still be on, and text inserted into an empty
  // widget takes no tags.
  for (const std::string& tag : editor_tags_at(editor, "1.0"))
    if (std::string_view(tag).starts_with(prefix))
      tk::call_obj(interp, {w->writer, w->tag, w->remove, tag, w->start, w->end});
  if (text.ends_with('\n')) text.remove_suffix(1);
  tk::call_obj(interp, {w->writer, "insert", w->start, text});
  tk::call_obj(interp, {w->writer, "edit", "reset"});
}

void editor_style_tag(const Editor& editor, const std::string& tag, const TagStyle& style) {
  auto w = words_of(editor);
  configure_tag(editor.interp, *w, w->writer, tk::make_string(tag), style, font_word(style));
}

void editor_add_tag(const Editor& editor, const std::string& tag, const std::vector<TextSpan>& spans) {
  if (spans.empty()) return;
  auto w = words_of(editor);
  if (spans.size() == 1) {
    tk::call_obj(editor.interp, {w->writer, w->tag, w->add, tag, spans[0].first, spans[0].second});
    return;
  }
  std::vector<tk::Arg> words;
  words.reserve(4 + spans.size() * 2);
  words.emplace_back(w->writer);
  words.emplace_back(w->tag);
  words.emplace_back(w->add);
  words.emplace_back(tag);
  for (const TextSpan& span : spans) {
    words.emplace_back(span.first);
    words.emplace_back(span.second);
  }
  tk::call_words(editor.interp, words);
}

struct TagLoader::State {
  Tcl_Interp* interp = nullptr;
  std::shared_ptr<const EditorWords> words;
  tk::WordSet defined;
  // The fonts styles name, made into objects once: Tk then finds each font once, not per tag.
  std::vector<std::pair<std::string, tk::Obj>> fonts;

  /// Returns the object for the style's font, shared; nothing when it sets none.
  tk::Obj font_of(const TagStyle& style) {
    if (style.font.size() != 1) return font_word(style);
    for (const auto& [name, obj] : fonts)
      if (name == style.font[0]) return obj.share();
    fonts.emplace_back(style.font[0], tk::make_string(style.font[0]));
    return fonts.back().second.share();
  }
};

TagLoader::TagLoader(const Editor& editor) {
  auto w = words_of(editor);
  tk::List names(editor.interp, tk::call_obj(editor.interp, {w->reader, w->tag, w->names}));
  state_ = std::make_unique<State>(State{editor.interp, std::move(w), tk::WordSet(names), {}});
}

TagLoader::~TagLoader() = default;

void TagLoader::add(std::string_view tag, const TagStyle& style, std::string_view start, std::string_view end) {
  State& s = *state_;
  const EditorWords& w = *s.words;
  tk::Obj name = tk::make_string(tag);
  if (s.defined.insert(name)) configure_tag(s.interp, w, w.reader, name, style, s.font_of(style));
  tk::call_obj(s.interp, {w.reader, w.tag, w.add, name, start, end});
}

void editor_remove_tag(const Editor& editor, const std::string& tag, const TextSpan& span) {
  auto w = words_of(editor);
  tk::call_obj(editor.interp, {w->writer, w->tag, w->remove, tag, span.first, span.second});
}

std::optional<TextSpan> editor_selection(const Editor& editor) {
  auto w = words_of(editor);
  std::vector<std::string> bounds = tk::call_list(editor.interp, {w->reader, w->tag, w->ranges, "sel"});
  if (bounds.size() < 2) return std::nullopt;
  return TextSpan{bounds.front(), bounds.back()};
}

std::string editor_insert_mark(const Editor& editor) { return editor_index(editor, "insert"); }

void editor_set_insert(const Editor& editor, const std::string& position) {
  auto w = words_of(editor);
  tk::call_obj(editor.interp, {w->writer, "mark", "set", "insert", position});
}

std::string editor_index(const Editor& editor, const std::string& index) {
  auto w = words_of(editor);
  return tk::call(editor.interp, {w->reader, "index", index});
}

void editor_delete(const Editor& editor, const TextSpan& span) {
  auto w = words_of(editor);
  tk::call_obj(editor.interp, {w->writer, "delete", span.first, span.second});
}

void editor_watch_changes(Editor& editor, std::function<bool()> active, TextChangeHook before, TextChangeHook after) {
  editor.reader = tk::wrap_command(editor.interp, editor.path, {"insert", "delete", "replace"}, std::move(active),
                                   std::move(before), std::move(after));
}

}  // namespace widgets
