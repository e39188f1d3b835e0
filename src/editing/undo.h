// Undo and redo for the main editor: text changes recorded through the
// editor's change hooks, and format toggles recorded as whole steps. Tk's
// own undo is off on that editor; this history replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state/app_state.h"

namespace editing {

/// How much the history keeps, undo and redo together; the oldest steps go first.
struct UndoLimits {
  std::size_t max_bytes = std::size_t{32} << 20;  // text, tag names and positions stored, roughly
  std::size_t max_steps = 1000;
};

/// A pause between typed keys longer than this starts a new undo step, in milliseconds.
inline constexpr std::int64_t TYPING_PAUSE_MS = 1000;

struct History;  // the steps and their bookkeeping (undo.cc)

/// The main editor's undo history, held by the application state (`state.undo`) and made once at
/// start-up. It reads and changes the editor: call it on the UI thread only.
class UndoHistory {
 public:
  explicit UndoHistory(app::AppState& state);
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  /// Replaces the limits (tests make them small); the history is trimmed at the next step.
  void set_limits(const UndoLimits& limits);

  /// Change hook, before an insert, delete or replace of the main editor: captures what it will change.
  void before_change(const std::vector<std::string>& words);

  /// Change hook, after the change succeeded: records it, joining typing into the open step.
  void after_change(const std::vector<std::string>& words);

  /// Opens one step for a format toggle; tags touched until end_format_step() belong to it.
  void begin_format_step();

  /// Notes a format tag the open step is about to change, reading its ranges the first time.
  void touch_format_tag(const std::string& tag);

  /// Closes the format step: records every touched tag whose ranges changed, as one step.
  void end_format_step();

  /// Opens one step for an edit made of several text changes (a list item's marker and its new line):
  /// the changes until end_edit_step() are undone and redone together, and join no typing.
  void begin_edit_step();

  /// Closes the edit step; typing after it starts a step of its own.
  void end_edit_step();

  /// Forgets every step: the text no longer lines up with them.
  void forget();

  /// Returns true if there is a step to undo (none reaches past the last load).
  bool can_undo();

  /// Returns true if there is an undone step to redo.
  bool can_redo();

  /// Undoes the last step, moving the cursor to it; false if there was none. Throws tk::TclError
  /// (and forgets the history) if Tk refuses the replay.
  bool undo();

  /// Redoes the last undone step, moving the cursor to it; false if there was none. Throws like undo().
  bool redo();

  /// Returns how many bytes the history counts as stored, undo and redo together.
  std::size_t bytes_stored() const;

 private:
  app::AppState& state_;
  std::unique_ptr<History> history_;
};

// The functions below forward to the state's history (`state.undo`), for the callers that hold the
// state.

/// Replaces the history's limits (tests make them small); the history is trimmed at the next step.
void set_undo_limits(app::AppState& state, const UndoLimits& limits);

/// Change hook, before an insert, delete or replace of the main editor: captures what it will change.
void undo_before_change(app::AppState& state, const std::vector<std::string>& words);

/// Change hook, after the change succeeded: records it, joining typing into the open step.
void undo_after_change(app::AppState& state, const std::vector<std::string>& words);

/// Opens one undo step for a format toggle; tags touched until end_format_step() belong to it.
void begin_format_step(app::AppState& state);

/// Notes a format tag the open step is about to change, reading its ranges the first time.
void touch_format_tag(app::AppState& state, const std::string& tag);

/// Closes the format step: records every touched tag whose ranges changed, as one step.
void end_format_step(app::AppState& state);

/// Keeps a format step open for as long as it lives; Tk failures while closing it are swallowed.
class FormatStepScope {
 public:
  /// Opens the step.
  explicit FormatStepScope(app::AppState& state);
  /// Closes the step.
  ~FormatStepScope();
  FormatStepScope(const FormatStepScope&) = delete;
  FormatStepScope& operator=(const FormatStepScope&) = delete;

 private:
  app::AppState& state_;
};

/// Keeps an edit step open for as long as it lives: the text changes made meanwhile are one undo step.
class EditStepScope {
 public:
  /// Opens the step.
  explicit EditStepScope(app::AppState& state);
  /// Closes the step.
  ~EditStepScope();
  EditStepScope(const EditStepScope&) = delete;
  EditStepScope& operator=(const EditStepScope&) = delete;

 private:
  app::AppState& state_;
};

/// Returns true if there is a step to undo (none reaches past the last load).
bool can_undo(app::AppState& state);

/// Returns true if there is an undone step to redo.
bool can_redo(app::AppState& state);

/// Undoes the last step, moving the cursor to it; false if there was none. Throws tk::TclError
/// (and forgets the history) if Tk refuses the replay.
bool undo(app::AppState& state);

/// Redoes the last undone step, moving the cursor to it; false if there was none. Throws like undo().
bool redo(app::AppState& state);

/// Returns how many bytes the history counts as stored, undo and redo together.
std::size_t undo_bytes_stored(app::AppState& state);

}  // namespace editing
