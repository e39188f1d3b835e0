#include "widgets/tooltip.h"

#include <memory>
#include <utility>

#include "tk/call.h"
#include "tk/callback.h"

namespace widgets {

namespace {

// The bind tag of every widget with a tooltip, and the commands its bindings run.
constexpr const char* TOOLTIP_TAG = "PwTooltip";
constexpr const char* ENTER_COMMAND = "pw_tooltip_enter";
constexpr const char* LEAVE_COMMAND = "pw_tooltip_leave";
constexpr const char* FOCUS_OUT_COMMAND = "pw_tooltip_focus_out";
// How long after the focus left a widget its tooltip goes, if the focus has not come back.
constexpr int FOCUS_CHECK_MS = 100;
// The tooltip's distance below the widget, and its padding, in pixels.
constexpr int OFFSET_Y = 4;
constexpr int PADDING_X = 6;
constexpr int PADDING_Y = 3;

}  // namespace

Tooltips::Tooltips(Tcl_Interp* interp, tk::Timers& timers, std::string window)
    : interp_(interp), timers_(timers), window_(std::move(window)), label_(window_ + ".text") {
  // The commands outlive this object in the interpreter: past its end they do nothing.
  std::weak_ptr<bool> alive = alive_;
  tk::create_command(interp_, ENTER_COMMAND, [this, alive](const std::vector<std::string>& args) {
    if (!alive.expired() && !args.empty()) entered(args[0]);
  });
  tk::create_command(interp_, LEAVE_COMMAND, [this, alive](const std::vector<std::string>&) {
    if (!alive.expired()) left();
  });
  tk::create_command(interp_, FOCUS_OUT_COMMAND, [this, alive](const std::vector<std::string>& args) {
    if (!alive.expired() && !args.empty()) focus_left(args[0]);
  });
  tk::call(interp_, {"bind", TOOLTIP_TAG, "<Enter>", std::string(ENTER_COMMAND) + " %W"});
  tk::call(interp_, {"bind", TOOLTIP_TAG, "<FocusOut>", std::string(FOCUS_OUT_COMMAND) + " %W"});
  tk::call(interp_, {"bind", TOOLTIP_TAG, "<Leave>", LEAVE_COMMAND});
  tk::call(interp_, {"bind", TOOLTIP_TAG, "<ButtonPress>", LEAVE_COMMAND});
  tk::call(interp_, {"bind", TOOLTIP_TAG, "<KeyPress>", LEAVE_COMMAND});
}

Tooltips::~Tooltips() {
  if (pending_) timers_.cancel(*pending_);
}

void Tooltips::attach(const std::string& widget, const std::string& text) {
  bool had = texts_.count(widget) > 0;
  texts_[widget] = text;
  if (had) return;
  std::vector<std::string> tags = tk::call_list(interp_, {"bindtags", widget});
  // First, ahead of any tag whose binding may end the event: every key and click takes the tooltip away.
  tags.insert(tags.begin(), TOOLTIP_TAG);
  tk::call(interp_, {"bindtags", widget, tk::make_list(tags)});
}

std::string Tooltips::name_of(const std::string& widget) const {
  auto it = texts_.find(widget);
  return it == texts_.end() ? "" : it->second;
}

void Tooltips::set_colors(std::string_view background, std::string_view text) {
  background_ = std::string(background);
  text_color_ = std::string(text);
  if (made_) {
    tk::call(interp_, {window_, "configure", "-background", background_, "-highlightbackground", text_color_});
    tk::call(interp_, {label_, "configure", "-background", background_, "-foreground", text_color_});
  }
}

void Tooltips::entered(const std::string& widget) {
  left();
  if (texts_.count(widget) == 0) return;
  pending_for_ = widget;
  pending_ = timers_.start(TOOLTIP_DELAY_MS, [this, widget] {
    pending_.reset();
    pending_for_.clear();
    show(widget);
  });
}

void Tooltips::focus_left(const std::string& widget) {
  // X also reports the focus leaving for a moment (the window manager's, or the pointer's) and coming back:
  // only a focus still gone a little later takes the tooltip.
  std::weak_ptr<bool> alive = alive_;
  timers_.start(FOCUS_CHECK_MS, [this, alive, widget] {
    if (alive.expired()) return;
    if (!(pending_ && pending_for_ == widget) && shown_for_ != widget) return;
    if (tk::call(interp_, {"focus"}) != widget) left();
  });
}

void Tooltips::left() {
  if (pending_) timers_.cancel(*pending_);
  pending_.reset();
  pending_for_.clear();
  if (shown_for_ && made_) tk::call(interp_, {"wm", "withdraw", window_});
  shown_for_.reset();
}

void Tooltips::show(const std::string& widget) {
  if (tk::call(interp_, {"winfo", "exists", widget}) != "1") return;
  if (!made_) {
    tk::call(interp_, {"toplevel", window_, "-borderwidth", 0, "-highlightthickness", 1});
    tk::call(interp_, {"wm", "overrideredirect", window_, 1});
    tk::call(interp_, {"wm", "withdraw", window_});
    tk::call(interp_, {"label", label_, "-padx", PADDING_X, "-pady", PADDING_Y, "-borderwidth", 0});
    tk::call(interp_, {"pack", label_});
    made_ = true;
    set_colors(background_, text_color_);
  }
  tk::call(interp_, {label_, "configure", "-text", texts_[widget]});
  int x = std::stoi(tk::call(interp_, {"winfo", "rootx", widget}));
  int y = std::stoi(tk::call(interp_, {"winfo", "rooty", widget})) +
          std::stoi(tk::call(interp_, {"winfo", "height", widget})) + OFFSET_Y;
  tk::call(interp_, {"wm", "geometry", window_, "+" + std::to_string(x) + "+" + std::to_string(y)});
  tk::call(interp_, {"wm", "deiconify", window_});
  tk::call(interp_, {"raise", window_});
  shown_for_ = widget;
}

}  // namespace widgets
