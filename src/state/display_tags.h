// The main editor's display-only tags: how the text looks, never what the note
// holds. None is saved in the note file, undone or shown in an earlier version
// (only tags named with core::FORMAT_TAG_PREFIX are the note's formatting). Each
// is set by one feature; the theme colours the ones whose colours it chooses.
#pragma once

namespace app {

/// A web or mail address (editing/links.cc); the theme gives its colour.
inline constexpr const char* LINK_TAG = "pw_link";
/// A misspelled word (editing/spelling.cc); the theme gives its underline's colour.
inline constexpr const char* MISSPELLED_TAG = "pw_misspelled";
/// The prefix of the list items' display tags (editing/lists.cc): hanging indents, task boxes, done items.
inline constexpr const char* LIST_TAG_PREFIX = "pw_list_";
/// A task item's box (☐ or ☑), which a click toggles; the pointer is a hand over it.
inline constexpr const char* LIST_BOX_TAG = "pw_list_box";
/// A done task's text: dimmed and struck through.
inline constexpr const char* LIST_DONE_TAG = "pw_list_done";
/// The prefix of the hanging indents, one tag per level and marker width: "pw_list_hang_<level>_<pixels>".
inline constexpr const char* LIST_HANG_TAG_PREFIX = "pw_list_hang_";

}  // namespace app
