// Input as other programs give it to Tk over the X server: a key the keyboard
// lacks, and a clipboard owned by another client.
#pragma once

#include <memory>
#include <string>

/// Maps a spare keycode of $DISPLAY to one keysym, through an X connection of its own, as a typing
/// tool does for a character the keyboard lacks; unmaps it when destroyed. Tk sees the new mapping
/// after its next `update`, and `event generate -keysym NAME` then types through Tk's input method.
class ExtraKey {
 public:
  /// `keysym` as Tk and X name it, e.g. "U1F600". Throws std::runtime_error if X refuses.
  explicit ExtraKey(const std::string& keysym);
  ~ExtraKey();
  ExtraKey(const ExtraKey&) = delete;
  ExtraKey& operator=(const ExtraKey&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Owns the CLIPBOARD selection of $DISPLAY from a client of its own, on a thread of its own, and
/// hands `utf8` out as UTF8_STRING, byte for byte, the way another program's copy reaches Tk.
class ForeignClipboard {
 public:
  /// Throws std::runtime_error if the display cannot be opened or the selection not taken.
  explicit ForeignClipboard(std::string utf8);
  ~ForeignClipboard();
  ForeignClipboard(const ForeignClipboard&) = delete;
  ForeignClipboard& operator=(const ForeignClipboard&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
