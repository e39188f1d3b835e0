// The table of actions: every key runs one action wherever it is pressed, and
// the context menu names the keys that are bound.
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/commands.h"

namespace {

using app::KeyPlace;

// A key pressed in a widget passes through these places, in this order, until a binding stops it.
struct Widget {
  const char* name;
  std::vector<KeyPlace> places;
};

const Widget WIDGETS[] = {
    {"the main editor", {KeyPlace::editor, KeyPlace::editor_keys, KeyPlace::text_boxes, KeyPlace::top}},
    {"the find bar's entry", {KeyPlace::find_entry, KeyPlace::top}},
    {"a mini window's text box", {KeyPlace::text_boxes}},
    {"the settings view", {KeyPlace::views, KeyPlace::top}},
    {"a toolbar button", {KeyPlace::toolbar, KeyPlace::top}},
    {"the notes list's field or entries", {KeyPlace::notes_list, KeyPlace::top}},
};

// Two actions on one key in one widget: the first's `break`, or the second binding, would hide one of them.
TEST(ActionsTest, AKeyRunsOneActionWhereverItIsPressed) {
  for (const Widget& widget : WIDGETS) {
    std::map<std::string, std::vector<std::string>> actions_by_pattern;
    for (const app::Action& action : app::actions()) {
      for (const app::Key& key : app::keys_of(action)) {
        if (key.runs == app::KeyRuns::stop_only) continue;
        bool reaches = false;
        for (KeyPlace place : widget.places) reaches = reaches || place == key.place;
        if (!reaches) continue;
        // The same action bound at two places of one widget runs once: the first place's `break` stops it.
        for (const std::string& pattern : app::key_patterns(key)) {
          std::vector<std::string>& names = actions_by_pattern[pattern];
          if (names.empty() || names.back() != action.name) names.push_back(action.name);
        }
      }
    }
    for (const auto& [pattern, names] : actions_by_pattern)
      EXPECT_EQ(names.size(), 1u) << pattern << " in " << widget.name << ": " << testing::PrintToString(names);
  }
}

/// Returns how the context menu writes a Control key: "Ctrl+Shift+Z", "Ctrl+1".
std::string accelerator_of(const app::Key& key) {
  std::string text = "Ctrl+";
  if (key.shift) text += "Shift+";
  return text + static_cast<char>(std::toupper(static_cast<unsigned char>(key.key[0])));
}

TEST(ActionsTest, TheMenuShowsTheFirstKeyOfEachEntry) {
  for (const app::Action& action : app::actions()) {
    if (action.menu_label == nullptr) continue;
    ASSERT_NE(action.accelerator, nullptr) << action.name;
    auto keys = app::keys_of(action);
    if (keys.empty()) continue;  // Tk's own keys (cut, copy, paste)
    EXPECT_EQ(keys[0].form, app::KeyForm::letter) << action.name;
    EXPECT_EQ(action.accelerator, accelerator_of(keys[0])) << action.name;
  }
}

}  // namespace
