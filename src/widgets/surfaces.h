// Colouring whole surfaces from one background and one text colour: a panel
// and what is in it, a menu, and the colours of the states a widget
// shows only now and then (selected, disabled, unfocused), so that no widget
// keeps Tk's default greys. Every function here runs on the Tk thread.
#pragma once

#include <string>
#include <string_view>

#include "widgets/contrast.h"

struct Tcl_Interp;

namespace widgets {

/// The virtual event each window of a tree gets once the colours around it have changed (a theme
/// was shown). A window that copies colours from another binds it on its own path to copy them again.
inline constexpr const char* COLORS_CHANGED_EVENT = "<<PwColorsChanged>>";

/// Sends COLORS_CHANGED_EVENT to `root` and to each window (toplevel or menu) inside it.
void announce_colors_changed(Tcl_Interp* interp, const std::string& root);

/// Returns `preferred` if it reads at MIN_TEXT_CONTRAST or more on `background`, otherwise the text
/// colour readable_text_on picks. Colours are resolved as seen by `path`. Throws tk::TclError.
std::string text_color_on(Tcl_Interp* interp, const std::string& path, std::string_view background,
                          std::string_view preferred);

/// Returns the colour of disabled text: `text` faded towards `background`, but no further than keeps
/// MIN_CONTROL_CONTRAST against it (text fainter than that to begin with is not faded).
Rgb disabled_text_color(const Rgb& background, const Rgb& text);

/// Colours a menu: its background and text, the entry under the pointer drawn inverted, disabled
/// entries faded, check marks in the text colour. Throws tk::TclError.
void paint_menu(Tcl_Interp* interp, const std::string& menu, std::string_view background, std::string_view text);

/// Colours `root` and every widget inside it (other windows left out) as one panel: all on
/// `background`, labels, buttons and entries in `text`, an entry outlined in `text` so that it shows
/// as a field; then their seldom-shown states as derive_state_colors does. Throws tk::TclError.
void paint_panel(Tcl_Interp* interp, const std::string& root, std::string_view background, std::string_view text);

/// Gives every widget at or below `root`, other windows inside it included, the colours of the
/// states it shows only now and then, from its own background and text colour: the selection
/// inverted, disabled text faded, the ring of an unfocused widget without one in its background, a
/// label the same when active, check marks in the text colour. A colour the program chose on purpose
/// for a ring that shows, a button's hover or an insertion cursor stays; a scroll bar still in Tk's
/// colours takes its parent's background as its trough. Throws tk::TclError.
void derive_state_colors(Tcl_Interp* interp, const std::string& root);

/// Makes `background`, and the colours of the seldom-shown states as derive_state_colors gives them to
/// a widget on `background` with `text`, the defaults of every widget made from now on inside the
/// window called `window` (a path), through Tk's option database: what a view builds later (a list's
/// rows, a field made at its first showing) is born in them, at no cost per widget, and Tk never asks
/// the display server for a default colour that no widget holds. Throws tk::TclError.
void default_state_colors(Tcl_Interp* interp, const std::string& window, std::string_view background,
                          std::string_view text);

}  // namespace widgets
