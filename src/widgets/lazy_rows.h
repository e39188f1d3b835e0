// A long column of rows, all of one height, in a scrolling frame's canvas under its content: only the
// rows in and near the view have widgets, taken from a small pool of slots as the view moves. A list of
// thousands costs as many windows as a screenful (each window Tk makes costs time to make, and some at
// every key, for its input context).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "widgets/scroll_frame.h"

struct Tcl_Interp;

namespace widgets {

/// Thread: the UI thread. Owns its slots' widgets and canvas items, and the Tcl commands it hooks into
/// the frame (the canvas's -yscrollcommand, <Configure> of the canvas and the content).
class LazyRows {
 public:
  /// Makes slot `slot`'s widgets, children of the frame's canvas, one per part, in order from the top;
  /// each as tall as any of its kind is (the first slot's sizes are the rows' sizes).
  using MakeSlot = std::function<std::vector<std::string>(std::size_t slot)>;
  /// Gives slot `slot` the content of row `row`.
  using FillSlot = std::function<void(std::size_t slot, std::size_t row)>;

  /// Rows go `padx` from either side of the canvas and `pady` above and below each part, as the packer's
  /// padding would. `name` names the Tcl commands it makes (unique per interpreter).
  LazyRows(Tcl_Interp* interp, const ScrollFrame& frame, const std::string& name, int padx, int pady, MakeSlot make,
           FillSlot fill);
  ~LazyRows();
  LazyRows(const LazyRows&) = delete;
  LazyRows& operator=(const LazyRows&) = delete;

  /// Shows `rows` rows, each with its first `parts` parts, from the top of the content; every slot is
  /// filled anew.
  void show(std::size_t rows, std::size_t parts);

  /// Returns the number of rows.
  std::size_t rows() const { return rows_; }

  /// Scrolls as little as it takes to show row `row` whole and returns the first widget of its slot. Lays
  /// out what waits to be laid out first, to know the view.
  std::string reveal(std::size_t row);

  /// Returns the row whose slot holds `widget` (any of its parts), or nullopt.
  std::optional<std::size_t> row_of(const std::string& widget) const;

  /// Returns the rows that have a slot, in order, each with its slot's widgets.
  std::vector<std::pair<std::size_t, std::vector<std::string>>> placed() const;

  /// Gives a slot to the rows in and near the view, and takes it from the others (but the one holding the
  /// keyboard focus). Runs by itself after a scroll, a resize, or a change of the content above the rows.
  void refresh();

 private:
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  struct Slot {
    std::vector<std::string> widgets;
    std::vector<std::string> items;  // the canvas items showing them
    std::size_t row = NONE;
    bool visible = false;  // its items are on the canvas (else hidden at its top)
  };

  std::size_t make_slot();
  /// Gives row `row` a free slot (a new one when none is free), filled and placed; returns it.
  std::size_t give_slot(std::size_t row);
  void place(std::size_t slot);
  void hide(std::size_t slot);
  int row_height() const;
  int rows_top() const;
  void update_extent();
  std::size_t focused_slot() const;

  Tcl_Interp* interp_;
  ScrollFrame frame_;
  MakeSlot make_;
  FillSlot fill_;
  int padx_;
  int pady_;
  std::vector<std::string> commands_;     // Tcl commands made here, deleted by the destructor
  std::string extent_item_;               // an empty rectangle as tall as all rows: the scroll region covers it
  std::vector<Slot> slots_;
  std::vector<int> part_heights_;         // measured on the first slot
  std::vector<std::size_t> slot_of_row_;  // NONE for rows without a slot
  std::size_t rows_ = 0;
  std::size_t parts_ = 1;
  int top_ = 0;                           // where the rows start: under the content
  int extent_bottom_ = -1;                // where the extent ends, as last set
  int width_ = 1;                         // the canvas's width
};

}  // namespace widgets
