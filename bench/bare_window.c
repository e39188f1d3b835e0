/* The baselines' main window through the bare Tcl/Tk C API; see bare_window.h. */
#include "bare_window.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tk.h>

#define MAX_WORDS 40

/// Same title as the program, so the start-up driver spots either window.
static const char *const TITLE = PW_TITLE;
/// The default theme's colours, so both programs draw the same window.
static const char *const BACKGROUND = "#171717";
static const char *const TOOLBAR_BACKGROUND = "#262626";
static const char *const TEXT_COLOR = "white";
static const char *const HOVER_COLOR = "#48b5ff";
static const int MIN_BUTTON_WIDTH = 30;
static const int LABEL_MARGIN = 12;

/// One toolbar button: path, label and the edge it is packed against.
struct ToolbarButton {
  const char *path;
  const char *label;
  const char *side;
};

static const struct ToolbarButton TOOLBAR_BUTTONS[] = {
    {".toolbar.strickethrough_button", "S", "right"},
    {".toolbar.heading3_button", "H3", "right"},
    {".toolbar.heading2_button", "H2", "right"},
    {".toolbar.heading_button", "H", "right"},
    {".toolbar.underline_button", "U", "right"},
    {".toolbar.italic_button", "I", "right"},
    {".toolbar.bold_button", "B", "right"},
    {".toolbar.menu_button", "Menu", "left"},
    {".toolbar.settings_menu_button", "\xe2\x9a\x99\xef\xb8\x8f", "left"},
};

/// The ten theme buttons' labels.
static const char *const THEME_LABELS[] = {
    "Pennywren",      "Dark Mode",      "Light Mode",   "Mutted Earth", "Terminal Amber",
    "Terminal Green", "Pretty Pink",    "Earthy Green", "Red Velvet",   "Watermelon Vibes",
};

/// One named font (Helvetica): name, size, weight and slant.
struct NamedFont {
  const char *name;
  const char *size;
  const char *weight;
  const char *slant;
};

static const struct NamedFont LOAD_FONTS[] = {
    {"FONT_BOLD", "12", "bold", "roman"},         {"FONT_ITALIC", "12", "normal", "italic"},
    {"FONT_HEADING", "25", "bold", "roman"},      {"FONT_HEADING2", "20", "bold", "roman"},
    {"FONT_HEADING3", "17", "bold", "roman"},
};

/// One key binding: the widget and the event.
struct KeyBinding {
  const char *widget;
  const char *event;
};

static const struct KeyBinding KEY_BINDINGS[] = {
    {".textbox", "<KeyRelease>"},      {".textbox", "<Control-BackSpace>"}, {".textbox", "<Command-BackSpace>"},
    {".", "<Control-s>"},              {".", "<Command-s>"},
};

/// The interpreter the window is built in, set by the entry points below.
static Tcl_Interp *interp;

/// Runs one command given as NULL-terminated words; returns its result (owned by the interpreter). Exits on error.
static Tcl_Obj *run(const char *first, ...) {
  Tcl_Obj *words[MAX_WORDS];
  int count = 0;
  va_list args;
  va_start(args, first);
  for (const char *word = first; word != NULL && count < MAX_WORDS; word = va_arg(args, const char *)) {
    words[count] = Tcl_NewStringObj(word, -1);
    Tcl_IncrRefCount(words[count]);
    ++count;
  }
  va_end(args);
  int code = Tcl_EvalObjv(interp, count, words, TCL_EVAL_GLOBAL);
  for (int i = 0; i < count; ++i) Tcl_DecrRefCount(words[i]);
  if (code != TCL_OK) {
    fprintf(stderr, "bare window: %s\n", Tcl_GetStringResult(interp));
    exit(1);
  }
  return Tcl_GetObjResult(interp);
}

/// Returns the integer value of a command's result.
static int result_int(Tcl_Obj *result) {
  int value = 0;
  Tcl_GetIntFromObj(NULL, result, &value);
  return value;
}

/// The command behind every button and binding: does nothing.
static int do_nothing(ClientData data, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {
  (void)data, (void)ip, (void)objc, (void)objv;
  return TCL_OK;
}

/// A flat button as the program draws it: sized in pixels, borderless, hover colour, at least 30 pixels wide.
static void flat_button(const char *path, const char *label, const char *font, const char *background) {
  run("button", path, "-text", label, "-relief", "flat", "-overrelief", "flat", "-borderwidth", "0",
      "-highlightthickness", "0", "-padx", "0", "-pady", "2", "-image", "pw_pixel", "-compound", "center",
      "-anchor", "center", "-foreground", TEXT_COLOR, "-activeforeground", TEXT_COLOR, "-activebackground",
      HOVER_COLOR, "-cursor", "hand2", "-background", background, "-command", "bench_nop", NULL);
  if (font != NULL) run(path, "configure", "-font", font, NULL);
  int width = result_int(run("font", "measure", font != NULL ? font : "TkDefaultFont", "-displayof", path, label, NULL));
  width += LABEL_MARGIN;
  char text[16];
  snprintf(text, sizeof text, "%d", width < MIN_BUTTON_WIDTH ? MIN_BUTTON_WIDTH : width);
  run(path, "configure", "-width", text, NULL);
}

/// A borderless frame with a background colour.
static void frame(const char *path, const char *height, const char *background) {
  run("frame", path, "-background", background, "-borderwidth", "0", "-highlightthickness", "0", "-height", height,
      NULL);
}

/// Title, fixed size and the centred geometry of the main window.
static void main_window(void) {
  run("wm", "title", ".", TITLE, NULL);
  run("wm", "resizable", ".", "0", "0", NULL);
  run(".", "configure", "-background", BACKGROUND, NULL);
  int width = result_int(run("winfo", "screenwidth", ".", NULL));
  int height = result_int(run("winfo", "screenheight", ".", NULL));
  char geometry[64];
  snprintf(geometry, sizeof geometry, "400x450+%d+%d", (int)(width / 2.0 - 200.0), (int)(height / 2.0 - 225.0));
  run("wm", "geometry", ".", geometry, NULL);
}

/// The toolbar across the top and the editor below it.
static void toolbar_and_editor(void) {
  frame(".toolbar", "25", TOOLBAR_BACKGROUND);
  run("pack", ".toolbar", "-side", "top", "-fill", "x", NULL);
  run("text", ".textbox", "-wrap", "word", "-background", BACKGROUND, "-foreground", TEXT_COLOR, "-insertbackground",
      TEXT_COLOR, "-borderwidth", "0", "-highlightthickness", "0", "-padx", "6", "-pady", "6", "-undo", "1", "-font", "TkTextFont", NULL);
  run("pack", ".textbox", "-fill", "both", "-expand", "1", NULL);
}

/// The hidden settings view: label, ten theme buttons, the load fonts and the information button.
static void settings_view(void) {
  run("font", "create", "button_underlined_font", "-family", "Helvetica", "-size", "13", "-underline", "1", NULL);
  frame(".settings_frame", "0", BACKGROUND);
  run("label", ".settings_frame.theme_label", "-text", "Themes", "-foreground", "white", "-borderwidth", "0",
      "-highlightthickness", "0", "-background", BACKGROUND, NULL);
  run("pack", ".settings_frame.theme_label", NULL);
  for (size_t i = 0; i < sizeof THEME_LABELS / sizeof THEME_LABELS[0]; ++i) {
    char path[64];
    snprintf(path, sizeof path, ".settings_frame.theme_button%zu", i);
    flat_button(path, THEME_LABELS[i], NULL, BACKGROUND);
    run("pack", path, NULL);
  }
  for (size_t i = 0; i < sizeof LOAD_FONTS / sizeof LOAD_FONTS[0]; ++i) {
    const struct NamedFont *font = &LOAD_FONTS[i];
    run("font", "create", font->name, "-family", "Helvetica", "-size", font->size, "-weight", font->weight, "-slant",
        font->slant, NULL);
  }
  flat_button(".settings_frame.website_button", "Themes Information", "button_underlined_font", BACKGROUND);
  run("pack", ".settings_frame.website_button", "-padx", "5", NULL);
}

/// The nine toolbar buttons in their pack order.
static void toolbar_buttons(void) {
  for (size_t i = 0; i < sizeof TOOLBAR_BUTTONS / sizeof TOOLBAR_BUTTONS[0]; ++i) {
    flat_button(TOOLBAR_BUTTONS[i].path, TOOLBAR_BUTTONS[i].label, NULL, TOOLBAR_BACKGROUND);
    run("pack", TOOLBAR_BUTTONS[i].path, "-side", TOOLBAR_BUTTONS[i].side, "-padx", "5", NULL);
  }
}

/// The editor's and the window's key bindings.
static void key_bindings(void) {
  for (size_t i = 0; i < sizeof KEY_BINDINGS / sizeof KEY_BINDINGS[0]; ++i)
    run("bind", KEY_BINDINGS[i].widget, KEY_BINDINGS[i].event, "bench_nop", NULL);
}

/// The hidden notes list: a canvas with an inner frame, a scroll bar and wheel bindings.
static void scroll_frame(void) {
  frame(".notes_list_main_frame", "0", BACKGROUND);
  run("canvas", ".notes_list_main_frame.canvas", "-background", BACKGROUND, "-borderwidth", "0",
      "-highlightthickness", "0", "-yscrollincrement", "20", NULL);
  run("scrollbar", ".notes_list_main_frame.scrollbar", "-orient", "vertical", "-command",
      ".notes_list_main_frame.canvas yview", NULL);
  run(".notes_list_main_frame.canvas", "configure", "-yscrollcommand", ".notes_list_main_frame.scrollbar set", NULL);
  frame(".notes_list_main_frame.canvas.inner", "0", BACKGROUND);
  run(".notes_list_main_frame.canvas", "create", "window", "0", "0", "-anchor", "nw", "-window",
      ".notes_list_main_frame.canvas.inner", "-tags", "inner", NULL);
  run("pack", ".notes_list_main_frame.scrollbar", "-side", "right", "-fill", "y", NULL);
  run("pack", ".notes_list_main_frame.canvas", "-side", "left", "-fill", "both", "-expand", "1", NULL);
  run("bind", ".notes_list_main_frame.canvas.inner", "<Configure>", "bench_nop", NULL);
  run("bind", ".notes_list_main_frame.canvas", "<Configure>", "bench_nop %w", NULL);
  run("bind", "PwWheel", "<MouseWheel>", "bench_nop %D", NULL);
  run("bind", "PwWheel", "<Button-4>", "bench_nop 120", NULL);
  run("bind", "PwWheel", "<Button-5>", "bench_nop -120", NULL);
  run("bindtags", ".notes_list_main_frame", "PwWheel .notes_list_main_frame Frame . all", NULL);
  run("bindtags", ".notes_list_main_frame.canvas", "PwWheel .notes_list_main_frame.canvas Canvas . all", NULL);
  run("bindtags", ".notes_list_main_frame.canvas.inner", "PwWheel .notes_list_main_frame.canvas.inner Frame . all",
      NULL);
  run("bindtags", ".notes_list_main_frame.scrollbar", "PwWheel .notes_list_main_frame.scrollbar Scrollbar . all",
      NULL);
}

/// Sets always-on-top, raises the window and clears always-on-top again.
static void bring_to_front(ClientData data) {
  (void)data;
  run("wm", "attributes", ".", "-topmost", "1", NULL);
  run("raise", ".", NULL);
  run("wm", "attributes", ".", "-topmost", "0", NULL);
}

void bare_first_paint(Tcl_Interp *target) {
  interp = target;
  Tcl_CreateObjCommand(interp, "bench_nop", do_nothing, NULL, NULL);
  run("image", "create", "photo", "pw_pixel", "-width", "1", "-height", "1", NULL);
  main_window();
  toolbar_and_editor();
  toolbar_buttons();
}

void bare_rest_of_window(Tcl_Interp *target) {
  interp = target;
  settings_view();
  key_bindings();
  scroll_frame();
  Tcl_CreateTimerHandler(100, bring_to_front, NULL);
  run("wm", "protocol", ".", "WM_DELETE_WINDOW", "bench_nop", NULL);
  run("focus", ".textbox", NULL);
}
