// Entries that features add to the main editor's context menu for the place it
// is posted over: a misspelled word's suggestions, a link's "Open Link", the
// spelling switch. The menu (app/context_menu.cc) asks every provider each time
// it is posted and shows their entries around its own.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace app {

/// One entry a feature adds to the context menu.
struct MenuEntry {
  enum class Kind { command, checkbutton, cascade, separator };
  Kind kind = Kind::command;
  std::string label;
  // The Tcl command the entry runs and its arguments, each one word (never a script).
  std::vector<std::string> command;
  bool enabled = true;
  bool checked = false;             // a checkbutton's state
  std::vector<MenuEntry> submenu;   // a cascade's entries
};

/// Returns the entries a feature adds where the menu is posted over `index`, a position of the main
/// editor ("line.char"), or none.
using MenuEntries = std::function<std::vector<MenuEntry>(const std::string& index)>;

/// Where a feature's entries go.
enum class MenuPlace {
  top,     // above the menu's own entries, set apart by a separator (what the place under the pointer offers)
  bottom,  // below them, set apart by a separator (switches that are always there)
};

/// The providers of extra entries, in the order they were added. Held by the application state
/// (`state.menu_extras`); UI thread only.
class MenuExtras {
 public:
  /// Adds a provider of entries at `place`.
  void add(MenuPlace place, MenuEntries entries) { providers_.emplace_back(place, std::move(entries)); }

  /// Returns every provider's entries at `place` for the menu posted over `index`, in order.
  std::vector<MenuEntry> entries(MenuPlace place, const std::string& index) const {
    std::vector<MenuEntry> all;
    for (const auto& [where, provide] : providers_) {
      if (where != place) continue;
      for (MenuEntry& entry : provide(index)) all.push_back(std::move(entry));
    }
    return all;
  }

  /// The extra entries on the posted menu: how many sit above its own entries and how many below (with
  /// their separators), and the submenus they made. Only the context menu keeps it.
  struct Posted {
    int top = 0;
    int bottom = 0;
    int made = 0;  // names each submenu and checkbutton variable
    std::vector<std::string> submenus;
  };
  Posted& posted() { return posted_; }

 private:
  std::vector<std::pair<MenuPlace, MenuEntries>> providers_;
  Posted posted_;
};

}  // namespace app
