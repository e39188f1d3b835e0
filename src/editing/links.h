// Links in the main editor: web and mail addresses shown underlined in the
// theme's link colour with a hand over them, opened with Control+click or from
// the context menu, their address copied from it. The mark (app::LINK_TAG) is
// display only, kept by a line-marks pass (editing/line_marks.h); opening
// starts the system's opener (core/opener.h), and the openers still running
// are owned here until they end.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "tk/event_loop.h"

namespace editing {

/// A link of the main editor: where it is, its text and what opening it hands over.
struct LinkAt {
  std::string start;    // "line.char"
  std::string end;      // "line.char", just past it
  std::string text;     // as written
  std::string address;  // as opened (core::address_to_open); empty when it may not be opened
};

/// Returns the link at `index` (any index Tk reads) of the main editor: one that shows as a link there
/// (the character carries app::LINK_TAG) and that the line's text still holds at that place.
std::optional<LinkAt> link_at(app::AppState& state, const std::string& index);

/// The openers the program started and has not reaped yet, each reaped from the event loop as soon as it
/// ends (its pidfd becomes readable), never waited for. Held by the application state (`state.links`),
/// made at start-up; UI thread only.
class LinkOpeners {
 public:
  LinkOpeners() = default;
  /// Reaps the openers that have ended; those still running are left to the system (init adopts them
  /// once the program is gone).
  ~LinkOpeners();
  LinkOpeners(const LinkOpeners&) = delete;
  LinkOpeners& operator=(const LinkOpeners&) = delete;

  /// Starts the system's opener on `address` (checked already); prints core::OPEN_LINK_FAILED with the
  /// reason and returns false when it cannot start. Prints nothing on success.
  bool open(const std::string& address);

  /// The number of openers started and not reaped yet.
  std::size_t running() const { return watched_.size() + unwatched_.size(); }

 private:
  void reap_unwatched();

  std::map<int, std::unique_ptr<tk::FdWatch>> watched_;  // by process id, each watch on its pidfd
  std::vector<int> unwatched_;  // without a pidfd (an old kernel): reaped at the next start and at the end
};

/// Opens the link at `index`. False when there is none there, or (printed) it cannot be opened.
bool open_link_at(app::AppState& state, const std::string& index);

/// Puts the address of the link at `index` on the clipboard: the address as opening it would hand it
/// over ("www." gains "https://"), or the text as written when it may not be opened. False when there
/// is no link there.
bool copy_link_address(app::AppState& state, const std::string& index);

/// Adds the links' marks pass, their tag's underline and pointer, their commands (OPEN_LINK_COMMAND,
/// COPY_LINK_ADDRESS_COMMAND, OPEN_LINK_AT_POINTER_COMMAND) and their context menu entries. Needs
/// `state.marks` and `state.links`.
void register_links(app::AppState& state);

}  // namespace editing
