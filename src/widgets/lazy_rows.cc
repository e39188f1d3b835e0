#include "widgets/lazy_rows.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "tk/call.h"
#include "tk/callback.h"

namespace widgets {

namespace {

// Rows given a slot above and below the view: a step of the wheel or a key lands on rows already made.
constexpr int MARGIN_ROWS = 4;
// The tag of every slot's canvas items.
constexpr const char* ROW_TAG = "lazy_row";

int to_int(const std::string& text) {
  try {
    return static_cast<int>(std::lround(std::stod(text)));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

LazyRows::LazyRows(Tcl_Interp* interp, const ScrollFrame& frame, const std::string& name, int padx, int pady,
                   MakeSlot make, FillSlot fill)
    : interp_(interp), frame_(frame), make_(std::move(make)), fill_(std::move(fill)), padx_(padx), pady_(pady) {
  extent_item_ = tk::call(interp_, {frame_.canvas, "create", "rectangle", 0, 0, 1, 0, "-outline", "", "-fill", ""});
  // The view moved (the scroll bar, the wheel, a key): the bar follows, and the rows in view get slots.
  std::string view = tk::create_command(interp_, "pw_rows_view_" + name, [this](const std::vector<std::string>& args) {
    if (args.size() == 2) tk::call(interp_, {frame_.scrollbar, "set", args[0], args[1]});
    refresh();
  });
  commands_.push_back(view);
  tk::call(interp_, {frame_.canvas, "configure", "-yscrollcommand", view});
  // The canvas was resized, or the content above the rows changed its height.
  std::string resized = tk::create_command(interp_, "pw_rows_resized_" + name, [this](const std::vector<std::string>& args) {
    if (!args.empty()) {
      width_ = std::max(1, to_int(args[0]));
      tk::call(interp_, {frame_.canvas, "itemconfigure", ROW_TAG, "-width", std::max(1, width_ - 2 * padx_)});
    }
    refresh();
  });
  commands_.push_back(resized);
  tk::call(interp_, {"bind", frame_.canvas, "<Configure>", "+" + resized + " %w"});
  tk::call(interp_, {"bind", frame_.inner, "<Configure>", "+" + resized});
  width_ = std::max(1, to_int(tk::call(interp_, {"winfo", "width", frame_.canvas})));
}

LazyRows::~LazyRows() {
  try {
    if (tk::call(interp_, {"winfo", "exists", frame_.canvas}) == "1") {
      tk::call(interp_, {frame_.canvas, "configure", "-yscrollcommand", tk::make_list({frame_.scrollbar, "set"})});
      for (const Slot& slot : slots_)
        for (const std::string& widget : slot.widgets) tk::call(interp_, {"destroy", widget});
      tk::call(interp_, {frame_.canvas, "delete", ROW_TAG, extent_item_});
    }
    for (const std::string& command : commands_) tk::call(interp_, {"rename", command, ""});
  } catch (const std::exception&) {
    // The interpreter is going: it takes the widgets and commands with it.
  }
}

void LazyRows::show(std::size_t rows, std::size_t parts) {
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    slots_[s].row = NONE;
    hide(s);
  }
  rows_ = rows;
  parts_ = std::max<std::size_t>(1, parts);
  slot_of_row_.assign(rows, NONE);
  tk::call(interp_, {frame_.canvas, "yview", "moveto", 0});
  refresh();
}

int LazyRows::row_height() const {
  int height = 0;
  for (std::size_t p = 0; p < parts_ && p < part_heights_.size(); ++p) height += part_heights_[p] + 2 * pady_;
  return std::max(1, height);
}

int LazyRows::rows_top() const { return to_int(tk::call(interp_, {"winfo", "reqheight", frame_.inner})); }

void LazyRows::update_extent() {
  int bottom = top_ + static_cast<int>(rows_) * (part_heights_.empty() ? 0 : row_height());
  // The view stops only at whole steps of the canvas's scroll increment: the rows' end is put where a
  // step that shows it ends, so that the last row shows whole (a few blank pixels under it at most).
  int increment = to_int(tk::call(interp_, {frame_.canvas, "cget", "-yscrollincrement"}));
  int shown = to_int(tk::call(interp_, {"winfo", "height", frame_.canvas}));
  if (increment > 1 && bottom > shown) bottom += (increment - (bottom - shown) % increment) % increment;
  if (bottom == extent_bottom_) return;
  extent_bottom_ = bottom;
  // The extent ends a pixel short of `bottom`: the bounding box of an item reaches a pixel past its end.
  tk::call(interp_, {frame_.canvas, "coords", extent_item_, 0, top_, 1, std::max(top_, bottom - 1)});
  // Set only when it changes: a new region makes the canvas call its -yscrollcommand, which refreshes.
  std::string box = tk::call(interp_, {frame_.canvas, "bbox", "all"});
  if (box != tk::call(interp_, {frame_.canvas, "cget", "-scrollregion"}))
    tk::call(interp_, {frame_.canvas, "configure", "-scrollregion", box});
}

std::size_t LazyRows::make_slot() {
  Slot slot;
  slot.widgets = make_(slots_.size());
  if (part_heights_.empty())
    for (const std::string& widget : slot.widgets)
      part_heights_.push_back(std::max(1, to_int(tk::call(interp_, {"winfo", "reqheight", widget}))));
  for (std::size_t p = 0; p < slot.widgets.size(); ++p) {
    int height = p < part_heights_.size() ? part_heights_[p] : 1;
    slot.items.push_back(tk::call(interp_, {frame_.canvas, "create", "window", padx_, 0, "-anchor", "nw", "-window",
                                            slot.widgets[p], "-width", std::max(1, width_ - 2 * padx_), "-height",
                                            height, "-state", "hidden", "-tags", ROW_TAG}));
  }
  slots_.push_back(std::move(slot));
  return slots_.size() - 1;
}

void LazyRows::place(std::size_t s) {
  Slot& slot = slots_[s];
  int y = top_ + static_cast<int>(slot.row) * row_height();
  for (std::size_t p = 0; p < slot.items.size(); ++p) {
    if (p >= parts_) {
      tk::call(interp_, {frame_.canvas, "itemconfigure", slot.items[p], "-state", "hidden"});
      continue;
    }
    y += pady_;
    tk::call(interp_, {frame_.canvas, "coords", slot.items[p], padx_, y});
    tk::call(interp_, {frame_.canvas, "itemconfigure", slot.items[p], "-state", "normal"});
    y += part_heights_[p] + pady_;
  }
  slot.visible = true;
}

void LazyRows::hide(std::size_t s) {
  // Hidden slots wait at the top, inside the content, where they never widen the scroll region.
  if (!slots_[s].visible) return;
  slots_[s].visible = false;
  for (const std::string& item : slots_[s].items) {
    tk::call(interp_, {frame_.canvas, "itemconfigure", item, "-state", "hidden"});
    tk::call(interp_, {frame_.canvas, "coords", item, padx_, 0});
  }
}

std::size_t LazyRows::focused_slot() const {
  std::string focus = tk::call(interp_, {"focus", "-displayof", frame_.canvas});
  if (focus.empty()) return NONE;
  for (std::size_t s = 0; s < slots_.size(); ++s)
    if (std::find(slots_[s].widgets.begin(), slots_[s].widgets.end(), focus) != slots_[s].widgets.end()) return s;
  return NONE;
}

void LazyRows::refresh() {
  if (tk::call(interp_, {"winfo", "exists", frame_.canvas}) != "1") return;
  if (slots_.empty() && rows_ > 0) make_slot();  // the rows' height is the first slot's
  int top = rows_top();
  bool moved = top != top_;
  top_ = top;
  update_extent();
  const int height = row_height();
  // The view: the canvas, or the window holding it before the canvas is first laid out.
  int view_top = to_int(tk::call(interp_, {frame_.canvas, "canvasy", 0}));
  int view_height = std::max(to_int(tk::call(interp_, {"winfo", "height", frame_.canvas})),
                             to_int(tk::call(interp_, {"winfo", "height", tk::call(interp_, {"winfo", "toplevel", frame_.canvas})})));
  long first_visible = (static_cast<long>(view_top) - top_) / height;
  long last_visible = (static_cast<long>(view_top) + view_height - top_ + height - 1) / height;
  std::size_t first = static_cast<std::size_t>(std::clamp<long>(first_visible - MARGIN_ROWS, 0, static_cast<long>(rows_)));
  std::size_t last = static_cast<std::size_t>(std::clamp<long>(last_visible + MARGIN_ROWS, 0, static_cast<long>(rows_)));

  // Slots whose rows left the range are free (the focus's stays with its row, out of view).
  std::size_t keep = focused_slot();
  std::vector<std::size_t> free;
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    if (slot.row != NONE && (slot.row >= rows_ || ((slot.row < first || slot.row >= last) && s != keep))) {
      if (slot.row < rows_) slot_of_row_[slot.row] = NONE;
      slot.row = NONE;
    }
    if (slot.row == NONE) free.push_back(s);
    else if (moved) place(s);
  }
  for (std::size_t row = first; row < last; ++row)
    if (slot_of_row_[row] == NONE) give_slot(row);
  for (std::size_t s : free)
    if (slots_[s].row == NONE) hide(s);
}

std::size_t LazyRows::give_slot(std::size_t row) {
  std::size_t s = 0;
  while (s < slots_.size() && slots_[s].row != NONE) ++s;
  if (s == slots_.size()) make_slot();
  slots_[s].row = row;
  slot_of_row_[row] = s;
  fill_(s, row);
  place(s);
  return s;
}

std::string LazyRows::reveal(std::size_t row) {
  if (row >= rows_) return "";
  // What waits to be laid out (the window's size, the content above the rows) first: the view is measured.
  tk::call(interp_, {"update", "idletasks"});
  refresh();
  const int height = row_height();
  std::vector<std::string> region = tk::call_list(interp_, {frame_.canvas, "cget", "-scrollregion"});
  int total = region.size() == 4 ? to_int(region[3]) - to_int(region[1]) : 0;
  int shown = std::max(1, to_int(tk::call(interp_, {"winfo", "height", frame_.canvas})));
  int view_top = to_int(tk::call(interp_, {frame_.canvas, "canvasy", 0}));
  int top = top_ + static_cast<int>(row) * height;
  int bottom = top + height;
  // The canvas scrolls by whole steps of its increment: the new top is a step at or above the row's top,
  // or the step at or below what shows its bottom.
  int increment = std::max(1, to_int(tk::call(interp_, {frame_.canvas, "cget", "-yscrollincrement"})));
  int wanted = view_top;
  if (top < view_top)
    wanted = top / increment * increment;
  else if (bottom > view_top + shown)
    wanted = std::min(top / increment * increment, (bottom - shown + increment - 1) / increment * increment);
  if (wanted != view_top && total > shown) {
    wanted = std::clamp(wanted, 0, total - shown);
    tk::call(interp_, {frame_.canvas, "yview", "moveto", std::to_string(static_cast<double>(wanted) / total)});
    refresh();
  }
  std::size_t s = slot_of_row_[row];
  if (s == NONE) s = give_slot(row);  // out of the range refreshed (a view not laid out yet)
  return slots_[s].widgets.front();
}

std::optional<std::size_t> LazyRows::row_of(const std::string& widget) const {
  for (const Slot& slot : slots_)
    if (slot.row != NONE && std::find(slot.widgets.begin(), slot.widgets.end(), widget) != slot.widgets.end())
      return slot.row;
  return std::nullopt;
}

std::vector<std::pair<std::size_t, std::vector<std::string>>> LazyRows::placed() const {
  std::vector<std::pair<std::size_t, std::vector<std::string>>> rows;
  for (const Slot& slot : slots_) {
    if (slot.row == NONE) continue;
    std::vector<std::string> shown(slot.widgets.begin(), slot.widgets.begin() + std::min(parts_, slot.widgets.size()));
    rows.emplace_back(slot.row, std::move(shown));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace widgets
