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

}  // namespace app
