#include "widgets/text_box.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/contrast.h"
#include "widgets/style.h"

namespace widgets {

namespace {

// A text box's -yscrollcommand is this command with the text and its bar; Tk adds the view's fractions.
constexpr const char* SCROLLED_COMMAND = "pw_text_scrolled";
// Shows or hides a text box's bar once Tk has nothing else to do.
constexpr const char* FIT_COMMAND = "pw_fit_scroll_bar";
// Bind tag of text boxes with a bar: a text box shown again is judged again.
constexpr const char* SCROLL_BAR_TAG = "PwScrollBar";
constexpr const char* FIT_ON_MAP_SCRIPT = "pw_fit_scroll_bar %W";

/// Registers the select-all command (once per interpreter); its keys are the program's to bind.
void ensure_select_all_command(Tcl_Interp* interp) {
  tk::ensure_command(interp, SELECT_ALL_COMMAND, [interp](const std::vector<std::string>& args) {
    if (args.size() == 1) select_all_text(interp, args[0]);
  });
}

bool exists(Tcl_Interp* interp, const std::string& path) {
  return tk::call(interp, {"winfo", "exists", path}) == "1";
}

/// Packs the bar beside the text while the text overflows, and takes it away once the text fits.
///
/// Showing the bar narrows the text, which can only add wrapped lines, so text that overflowed still
/// overflows; hiding it widens the text, which can only take lines away, so text that fitted still
/// fits. Neither step undoes its own cause, and the bar cannot flap between the two.
void fit_scroll_bar(Tcl_Interp* interp, const std::string& path) {
  if (!exists(interp, path)) return;
  std::string bar = scroll_bar_of(interp, path);
  if (bar.empty() || !exists(interp, bar)) return;
  // An unmapped text box has no real size to judge by; it is judged again when it is mapped.
  if (tk::call(interp, {"winfo", "ismapped", path}) != "1") return;
  std::vector<std::string> view = tk::call_list(interp, {path, "yview"});
  if (view.size() != 2) return;
  bool overflows = std::stod(view[0]) > 0.0 || std::stod(view[1]) < 1.0;
  bool shown = tk::call(interp, {"winfo", "manager", bar}) == "pack";
  if (overflows == shown) return;
  if (!overflows) {
    tk::call(interp, {"pack", "forget", bar});
    return;
  }
  std::vector<std::string> info = tk::call_list(interp, {"pack", "info", path});
  std::string container;
  for (size_t i = 0; i + 1 < info.size(); i += 2)
    if (info[i] == "-in") container = info[i + 1];
  if (container.empty()) return;
  // Packed before the text, it takes its strip at the right edge before the text fills the rest.
  tk::call(interp, {"pack", bar, "-in", container, "-side", "right", "-fill", "y", "-before", path});
}

/// Registers the scroll bar commands and the binding that judges a text box again when it is mapped.
void ensure_scroll_commands(Tcl_Interp* interp) {
  if (tk::command_exists(interp, SCROLLED_COMMAND)) return;
  // Text boxes whose judgement is already waiting for idle time; several view changes need one.
  auto waiting = std::make_shared<std::set<std::string>>();
  tk::create_command(interp, FIT_COMMAND, [interp, waiting](const std::vector<std::string>& args) {
    if (args.size() != 1) return;
    waiting->erase(args[0]);
    fit_scroll_bar(interp, args[0]);
  });
  tk::create_command(interp, SCROLLED_COMMAND, [interp, waiting](const std::vector<std::string>& args) {
    if (args.size() != 4) return;
    const std::string& text = args[0];
    const std::string& bar = args[1];
    if (exists(interp, bar)) tk::call(interp, {bar, "set", args[2], args[3]});
    if (waiting->insert(text).second) tk::call(interp, {"after", "idle", tk::make_list({FIT_COMMAND, text})});
  });
  tk::call(interp, {"bind", SCROLL_BAR_TAG, "<Map>", FIT_ON_MAP_SCRIPT});
}

/// Colours a bar for a text box of that background and text colour.
void color_scroll_bar(Tcl_Interp* interp, const std::string& path, const std::string& bar,
                      std::string_view background, std::string_view text_color) {
  std::string slider =
      slider_color(resolve_color(interp, path, background), resolve_color(interp, path, text_color));
  tk::call(interp, {bar, "configure", "-troughcolor", background, "-background", slider, "-activebackground",
                    slider, "-highlightbackground", background});
}

}  // namespace

void create_text_box(Tcl_Interp* interp, const std::string& path, std::string_view background,
                     std::string_view text_color, int padding) {
  tk::call(interp, {"text", path, "-wrap", "word", "-background", background, "-foreground", text_color,
                    "-insertbackground", text_color, "-borderwidth", 0,
                    "-highlightthickness", 0, "-padx", padding, "-pady", padding, "-undo", 1, "-font", "TkTextFont"});
  ensure_select_all_command(interp);
  add_bind_tag(interp, path, TEXT_KEYS_TAG);
}

void set_text_box_colors(Tcl_Interp* interp, const std::string& path, std::string_view background,
                         std::string_view text_color) {
  tk::call(interp, {path, "configure", "-background", background, "-foreground", text_color,
                    "-insertbackground", text_color});
  std::string bar = scroll_bar_of(interp, path);
  if (!bar.empty() && exists(interp, bar)) color_scroll_bar(interp, path, bar, background, text_color);
}

void select_all_text(Tcl_Interp* interp, const std::string& path) {
  // Only the selection changes: the cursor stays, so the view does not jump to the end.
  tk::call(interp, {path, "tag", "add", "sel", "1.0", "end-1c"});
}

void attach_scroll_bar(Tcl_Interp* interp, const std::string& path, const std::string& scrollbar, int width) {
  ensure_scroll_commands(interp);
  tk::call(interp, {"scrollbar", scrollbar, "-orient", "vertical", "-width", width, "-borderwidth", 0,
                    "-elementborderwidth", 0, "-relief", "flat", "-activerelief", "flat", "-highlightthickness",
                    0, "-command", tk::make_list({path, "yview"})});
  tk::call(interp, {path, "configure", "-yscrollcommand", tk::make_list({SCROLLED_COMMAND, path, scrollbar})});
  color_scroll_bar(interp, path, scrollbar, tk::call(interp, {path, "cget", "-background"}),
                   tk::call(interp, {path, "cget", "-foreground"}));
  add_bind_tag(interp, path, SCROLL_BAR_TAG);
}

std::string scroll_bar_of(Tcl_Interp* interp, const std::string& path) {
  tk::Obj command = tk::call_obj(interp, {path, "cget", "-yscrollcommand"});
  std::vector<std::string> words = tk::split_list(interp, command);
  if (words.size() == 3 && words[0] == SCROLLED_COMMAND && words[1] == path) return words[2];
  return "";
}

void add_bind_tag(Tcl_Interp* interp, const std::string& path, const char* tag) {
  std::vector<std::string> tags = tk::call_list(interp, {"bindtags", path});
  if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
  tags.insert(tags.begin() + std::min<size_t>(1, tags.size()), tag);
  tk::call(interp, {"bindtags", path, tk::make_list(tags)});
}

std::vector<std::string> letter_key_patterns(std::string_view modifier, char letter, bool shift) {
  std::string lower(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
  std::string upper(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  std::string mod(modifier);
  // Caps Lock turns the letter to the other case, and Shift back again.
  if (shift) return {"<" + mod + "-Shift-" + upper + ">", "<Lock-" + mod + "-Shift-" + lower + ">"};
  return {"<" + mod + "-" + lower + ">", "<Lock-" + mod + "-" + upper + ">"};
}

}  // namespace widgets
