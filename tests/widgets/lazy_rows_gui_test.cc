// A long column of rows of which only those in and near the view have widgets: the right row in the
// right place wherever the view goes, few widgets for many rows, the focused row kept, and rows that
// follow the content above them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tk/call.h"
#include "tk/interp.h"
#include "widgets/lazy_rows.h"
#include "widgets/scroll_frame.h"

namespace {

constexpr int PADX = 10;
constexpr int PADY = 2;

struct LazyRowsTest : ::testing::Test {
  Tcl_Interp* interp = nullptr;
  widgets::ScrollFrame frame;
  std::unique_ptr<widgets::LazyRows> rows;
  int made = 0;  // slots made

  void SetUp() override {
    interp = tk::create_interp();
    tk::call(interp, {"wm", "geometry", ".", "300x400"});
    frame = widgets::create_scroll_frame(interp, ".list");
    tk::call(interp, {"pack", frame.outer, "-fill", "both", "-expand", 1});
    tk::call(interp, {"label", frame.inner + ".heading", "-text", "Heading"});
    tk::call(interp, {"pack", frame.inner + ".heading"});
    rows = std::make_unique<widgets::LazyRows>(
        interp, frame, "test", PADX, PADY,
        [this](std::size_t slot) {
          ++made;
          std::string name = frame.canvas + ".row" + std::to_string(slot);
          tk::call(interp, {"button", name, "-text", "Ag"});
          tk::call(interp, {"label", name + "_note", "-text", "Ag"});
          return std::vector<std::string>{name, name + "_note"};
        },
        [this](std::size_t slot, std::size_t row) {
          std::string name = frame.canvas + ".row" + std::to_string(slot);
          tk::call(interp, {name, "configure", "-text", "row " + std::to_string(row)});
          tk::call(interp, {name + "_note", "configure", "-text", "note " + std::to_string(row)});
        });
    tk::call(interp, {"update"});
  }
  void TearDown() override {
    rows.reset();
    if (interp != nullptr) tk::delete_interp(interp);
  }

  int number(std::initializer_list<tk::Arg> words) { return std::stoi(tk::call(interp, words)); }

  /// Expects every row with a slot to show its own text where the packer would have put it, and the
  /// view's rows all to have one; returns the rows that have one.
  std::vector<std::size_t> expect_rows_in_place(std::size_t parts) {
    tk::call(interp, {"update"});
    int view_top = number({frame.canvas, "canvasy", 0});
    int view_height = number({"winfo", "height", frame.canvas});
    int top = number({"winfo", "height", frame.inner});
    std::vector<std::size_t> placed;
    int row_height = 0;
    for (const auto& [row, widgets] : rows->placed()) {
      SCOPED_TRACE(row);
      placed.push_back(row);
      EXPECT_EQ(widgets.size(), parts);
      EXPECT_EQ(tk::call(interp, {widgets[0], "cget", "-text"}), "row " + std::to_string(row));
      if (parts == 2) {
        EXPECT_EQ(tk::call(interp, {widgets[1], "cget", "-text"}), "note " + std::to_string(row));
      }
      row_height = 0;
      for (const std::string& widget : widgets) row_height += number({"winfo", "reqheight", widget}) + 2 * PADY;
      int y = top + static_cast<int>(row) * row_height + PADY;
      for (const std::string& widget : widgets) {
        if (y + number({"winfo", "reqheight", widget}) > view_top && y < view_top + view_height) {
          EXPECT_EQ(number({"winfo", "y", widget}), y - view_top) << widget;
          EXPECT_EQ(number({"winfo", "x", widget}), PADX);
          EXPECT_EQ(number({"winfo", "width", widget}), number({"winfo", "width", frame.canvas}) - 2 * PADX);
        }
        y += number({"winfo", "reqheight", widget}) + 2 * PADY;
      }
    }
    // No row in view lacks its slot.
    if (row_height > 0 && !placed.empty()) {
      long first = std::max(0, (view_top - top) / row_height);
      long last = std::min<long>(static_cast<long>(rows->rows()) - 1, (view_top + view_height - top) / row_height);
      for (long row = first; row <= last; ++row)
        EXPECT_NE(std::find(placed.begin(), placed.end(), static_cast<std::size_t>(row)), placed.end()) << row;
    }
    return placed;
  }
};

TEST_F(LazyRowsTest, ManyRowsCostAScreenfulOfWidgetsWhereverTheViewGoes) {
  rows->show(5000, 1);
  expect_rows_in_place(1);
  int in_the_middle = 0;
  for (const char* to : {"0.5", "1.0", "0.25", "0.0"}) {
    SCOPED_TRACE(to);
    tk::call(interp, {frame.canvas, "yview", "moveto", to});
    std::vector<std::size_t> placed = expect_rows_in_place(1);
    if (std::string(to) == "0.5") in_the_middle = made;
    if (std::string(to) == "1.0") {
      EXPECT_EQ(placed.back(), 4999u);
    }
  }
  EXPECT_LT(in_the_middle, 40);
  tk::call(interp, {frame.canvas, "yview", "scroll", 3, "units"});  // as the wheel does
  expect_rows_in_place(1);
  EXPECT_EQ(made, in_the_middle);  // the slots go round
  // The scroll bar follows the view.
  EXPECT_EQ(tk::call_list(interp, {frame.scrollbar, "get"}), tk::call_list(interp, {frame.canvas, "yview"}));
}

TEST_F(LazyRowsTest, TwoPartsAFewRowsAndNone) {
  for (std::size_t count : {3u, 0u, 700u}) {
    SCOPED_TRACE(count);
    rows->show(count, 2);
    std::vector<std::size_t> placed = expect_rows_in_place(2);
    EXPECT_EQ(placed.size(), std::min<std::size_t>(count, placed.size()));
    if (count == 3) {
      EXPECT_EQ(placed, (std::vector<std::size_t>{0, 1, 2}));
    }
    if (count == 0) {
      EXPECT_TRUE(placed.empty());
    }
    tk::call(interp, {frame.canvas, "yview", "moveto", 1});
    expect_rows_in_place(2);
  }
  rows->show(2, 1);  // back to one part: the second parts are out of sight
  tk::call(interp, {"update"});
  for (const auto& [row, widgets] : rows->placed())
    EXPECT_EQ(tk::call(interp, {"winfo", "ismapped", widgets[0] + "_note"}), "0");
}

// A row's slot keeps its row while the row's widget has the keyboard focus, wherever the view goes;
// reveal brings any row into view.
TEST_F(LazyRowsTest, TheFocusedRowKeepsItsWidgetAndRevealScrollsToARow) {
  rows->show(3000, 1);
  tk::call(interp, {"update"});
  std::string focused = rows->reveal(2);
  tk::call(interp, {"focus", "-force", focused});
  tk::call(interp, {"update"});
  tk::call(interp, {frame.canvas, "yview", "moveto", "0.9"});
  expect_rows_in_place(1);
  EXPECT_EQ(rows->row_of(focused), 2u);
  EXPECT_EQ(tk::call(interp, {focused, "cget", "-text"}), "row 2");
  for (std::size_t row : {2999u, 0u, 1500u, 3u}) {
    SCOPED_TRACE(row);
    std::string widget = rows->reveal(row);
    EXPECT_EQ(rows->row_of(widget), row);
    expect_rows_in_place(1);
    int top = number({"winfo", "rooty", widget});
    int view_top = number({"winfo", "rooty", frame.canvas});
    EXPECT_GE(top, view_top);
    EXPECT_LE(top + number({"winfo", "height", widget}), view_top + number({"winfo", "height", frame.canvas}));
  }
  EXPECT_EQ(rows->reveal(3000), "");
}

// Content above the rows that grows or shrinks moves them.
TEST_F(LazyRowsTest, RowsFollowTheContentAboveThem) {
  rows->show(50, 1);
  expect_rows_in_place(1);
  tk::call(interp, {"frame", frame.inner + ".tall", "-height", 120});
  tk::call(interp, {"pack", frame.inner + ".tall"});
  expect_rows_in_place(1);
  tk::call(interp, {"destroy", frame.inner + ".tall"});
  expect_rows_in_place(1);
}

}  // namespace
