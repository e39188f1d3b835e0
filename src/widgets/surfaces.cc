/*
 * Recolours live Tk widget trees by asking Tk for each widget's class, options and children, then
 * sending the new colours to a widget in a single configure command. No colours are remembered
 * here: what a widget holds in Tk is the only state, so a later pass reads back what an earlier
 * one wrote. That makes order matter, with painting before deriving and parents before children.
 * The option database is the one route that reaches widgets not yet made.
 */
#include "widgets/surfaces.h"

#include <map>
#include <utility>
#include <vector>

#include "tk/call.h"
#include "widgets/frame.h"
#include "widgets/scroll_frame.h"

namespace widgets {

namespace {

// How far disabled text is first taken from the text colour towards the background, then less far.
constexpr double DISABLED_FADES[] = {0.55, 0.45, 0.35, 0.25, 0.15, 0.0};

/// One option of a widget: Tk's own default and the value it has now.
struct OptionValue {
  // Tk's built-in default, which the option database does not alter: a widget born with a colour
  // from default_state_colors therefore counts as touched and keeps it.
  std::string fallback;
  std::string current;
  // The comparison is by spelling, so a colour set on purpose to exactly Tk's default string still
  // counts as untouched.
  bool untouched() const { return current == fallback; }
};

/// Reads every option of a widget (synonyms such as -bg left out).
std::map<std::string, OptionValue> options_of(Tcl_Interp* interp, const std::string& path) {
  std::map<std::string, OptionValue> options;
  tk::List all(interp, tk::call_obj(interp, {path, "configure"}));
  for (size_t i = 0; i < all.size(); ++i) {
    tk::List entry(interp, all.obj(i));
    // Tk describes a real option in five words (name, database name, class, default, current
    // value) and a synonym in two.
    if (entry.size() == 5) options[entry.text(0)] = OptionValue{entry.text(3), entry.text(4)};
  }
  return options;
}

bool is_window(Tcl_Interp* interp, const std::string& path) {
  return tk::call(interp, {"winfo", "toplevel", path}) == path;
}

/// Starts a configure command of `path`.
std::vector<tk::Arg> configure_words(const std::string& path) {
  std::vector<tk::Arg> words;
  words.emplace_back(path);
  words.emplace_back("configure");
  return words;
}

/// Adds `option value` to a configure command.
void set(std::vector<tk::Arg>& words, const char* option, std::string_view value) {
  words.emplace_back(option);
  words.emplace_back(value);
}

// Reads all options once and builds one command from them. The map keeps the old values, so once a
// background is taken from the parent, later steps must use the local `background`.
void derive_one(Tcl_Interp* interp, const std::string& path) {
  std::map<std::string, OptionValue> options = options_of(interp, path);
  auto has = [&options](const char* name) { return options.contains(name); };
  // False for an option the widget lacks, so a test of this kind also guards against configuring
  // an unknown option.
  auto untouched = [&options](const char* name) {
    auto it = options.find(name);
    return it != options.end() && it->second.untouched();
  };
  if (!has("-background")) return;
  std::string parent = tk::call(interp, {"winfo", "parent", path});
  std::string klass = tk::call(interp, {"winfo", "class", path});
  std::string background = options["-background"].current;
  if (klass == "Scrollbar") {
    // A bar's owner colours it (a text box or a scrolling frame); one left in Tk's colours takes its parent's.
    if (untouched("-troughcolor") && !parent.empty()) {
      std::string trough = background_of(interp, parent);
      paint_scroll_bar(interp, path, trough, readable_text_on(resolve_color(interp, path, trough)));
    }
    // Leaves even when nothing was painted, so that the general rules below never overwrite a bar
    // its owner coloured.
    return;
  }
  std::vector<tk::Arg> words = configure_words(path);
  // The main window has no parent to copy from, and a menu keeps its own background.
  if (untouched("-background") && !parent.empty() && klass != "Menu") {
    background = background_of(interp, parent);
    set(words, "-background", background);
  }
  if (background.empty()) return;
  Rgb back = resolve_color(interp, path, background);
  // A frame, for one, has no -foreground; a readable colour stands in so that the states can still
  // be worked out.
  std::string text = has("-foreground") ? options["-foreground"].current : readable_text_on(back);
  Rgb fore = resolve_color(interp, path, text);

  // A ring of width 0 is invisible, so its colour may be replaced freely. With width 1, a colour
  // other than Tk's default stays.
  if (has("-highlightbackground") && (options["-highlightthickness"].current == "0" || untouched("-highlightbackground")))
    set(words, "-highlightbackground", background);
  if (klass == "Label") {
    set(words, "-activebackground", background);
    set(words, "-activeforeground", text);
  } else if (untouched("-activebackground")) {
    // Drawn inverted in a menu; elsewhere a button without a hover of its own shows none.
    set(words, "-activebackground", klass == "Menu" ? text : background);
    // Set only together with the active background, so the inverted pair always matches.
    if (klass == "Menu") set(words, "-activeforeground", background);
  }
  if (has("-disabledforeground")) set(words, "-disabledforeground", hex_color(disabled_text_color(back, fore)));
  if (has("-selectbackground")) set(words, "-selectbackground", text);
  if (has("-selectforeground")) set(words, "-selectforeground", background);
  if (has("-inactiveselectbackground")) set(words, "-inactiveselectbackground", text);
  if (has("-selectcolor")) set(words, "-selectcolor", text);
  if (has("-disabledbackground")) set(words, "-disabledbackground", background);
  if (has("-readonlybackground")) set(words, "-readonlybackground", background);
  if (untouched("-insertbackground")) set(words, "-insertbackground", text);
  if (untouched("-troughcolor")) set(words, "-troughcolor", background);
  // The path and "configure" are already two words; sent alone they would merely list the options.
  if (words.size() > 2) tk::call_words(interp, words);
}

void paint_panel_one(Tcl_Interp* interp, const std::string& path, std::string_view background,
                     std::string_view text) {
  std::string klass = tk::call(interp, {"winfo", "class", path});
  std::vector<tk::Arg> words = configure_words(path);
  set(words, "-background", background);
  if (klass == "Label" || klass == "Button") {
    set(words, "-foreground", text);
    set(words, "-highlightbackground", background);
  }
  if (klass == "Button") set(words, "-activeforeground", text);
  if (klass == "Entry") {
    set(words, "-foreground", text);
    set(words, "-insertbackground", text);
    set(words, "-highlightbackground", text);
    set(words, "-highlightcolor", text);
  }
  // Set on every painting, because derive_one would take the colour of an earlier painting for a
  // deliberate choice and keep it.
  if (klass == "Frame" || klass == "Toplevel") set(words, "-highlightbackground", background);
  tk::call_words(interp, words);
  // Skips nested windows and all they hold, though derive_state_colors later enters them.
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", path}))
    if (!is_window(interp, child)) paint_panel_one(interp, child, background, text);
}

}  // namespace

void announce_colors_changed(Tcl_Interp* interp, const std::string& root) {
  // Tk handles a generated event at once, so a window's bindings have run before the windows
  // inside it are told.
  if (is_window(interp, root)) tk::call(interp, {"event", "generate", root, COLORS_CHANGED_EVENT});
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", root}))
    announce_colors_changed(interp, child);
}

std::string text_color_on(Tcl_Interp* interp, const std::string& path, std::string_view background,
                          std::string_view preferred) {
  Rgb back = resolve_color(interp, path, background);
  if (contrast_ratio(resolve_color(interp, path, preferred), back) >= MIN_TEXT_CONTRAST) return std::string(preferred);
  return readable_text_on(back);
}

Rgb disabled_text_color(const Rgb& background, const Rgb& text) {
  // The strongest fade comes first, so the first to pass is the faintest allowed. The last step,
  // 0.0, tries the text colour itself.
  for (double fade : DISABLED_FADES) {
    Rgb faded = mix(text, background, fade);
    if (contrast_ratio(faded, background) >= MIN_CONTROL_CONTRAST) return faded;
  }
  return text;
}

void paint_menu(Tcl_Interp* interp, const std::string& menu, std::string_view background, std::string_view text) {
  Rgb back = resolve_color(interp, menu, background);
  Rgb fore = resolve_color(interp, menu, text);
  tk::call(interp, {menu, "configure", "-background", background, "-foreground", text, "-activebackground", text,
                    "-activeforeground", background, "-disabledforeground",
                    hex_color(disabled_text_color(back, fore)), "-selectcolor", text});
}

void paint_panel(Tcl_Interp* interp, const std::string& root, std::string_view background, std::string_view text) {
  // Must come first: derive_state_colors works from the background and text colour that this puts
  // into the widgets.
  paint_panel_one(interp, root, background, text);
  derive_state_colors(interp, root);
}

void derive_state_colors(Tcl_Interp* interp, const std::string& root) {
  // Before the children, since a child with an untouched background copies the one its parent has
  // by then.
  derive_one(interp, root);
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", root}))
    derive_state_colors(interp, child);
}

void default_state_colors(Tcl_Interp* interp, const std::string& window, std::string_view background,
                          std::string_view text) {
  Rgb back = resolve_color(interp, window, background);
  Rgb fore = resolve_color(interp, window, text);
  std::string disabled = hex_color(disabled_text_color(back, fore));
  // Option patterns name windows by their names: "*name*" is anything at or below the window.
  std::string below = "*" + window.substr(window.rfind('.') + 1) + "*";
  // For a window ".main.list" the first pattern becomes "*list*background". Only the last name
  // counts, wherever it occurs in the tree. The "Label." entries narrow a default to labels.
  const std::pair<const char*, std::string_view> defaults[] = {
      {"background", background},          {"highlightBackground", background}, {"Label.activeBackground", background},
      {"Label.activeForeground", text},    {"disabledForeground", disabled},
      {"selectBackground", text},          {"selectForeground", background},
      {"inactiveSelectBackground", text},  {"disabledBackground", background},
      {"readonlyBackground", background},
  };
  // Without a priority Tk adds these at its highest level, and of equal patterns the latest wins,
  // so calling again with new colours replaces the old defaults. Options given when a widget is
  // created still override them.
  for (const auto& [option, color] : defaults) tk::call(interp, {"option", "add", below + option, color});
}

}  // namespace widgets
