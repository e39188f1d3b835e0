#include "editing/links.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/console.h"
#include "core/link_finder.h"
#include "core/opener.h"
#include "editing/line_marks.h"
#include "editing/text_position.h"
#include "state/commands.h"
#include "state/display_tags.h"
#include "tk/call.h"
#include "tk/callback.h"

namespace editing {

namespace {

/// The pointer over a link.
constexpr const char* LINK_CURSOR = "hand2";

/// The command that reaches the main editor past the change watch: tag calls need not pass it.
const std::string& reader(const app::AppState& state) {
  return state.editor.reader.empty() ? state.editor.path : state.editor.reader;
}

std::string column_index(int line, std::size_t column) { return std::to_string(line) + "." + std::to_string(column); }

/// The links' pass: drops the link mark over the stretch and puts it back over each link in it.
void mark_links(app::AppState& state, const LineStretch& stretch) {
  Tcl_Interp* interp = state.interp;
  tk::call(interp, {reader(state), "tag", "remove", app::LINK_TAG, column_index(stretch.line, stretch.from),
                    column_index(stretch.line, stretch.to)});
  std::vector<core::LinkRange> links = core::find_links(stretch.text);
  if (links.empty()) return;
  std::vector<tk::Arg> words;
  words.reserve(4 + 2 * links.size());
  words.emplace_back(reader(state));
  for (const char* word : {"tag", "add", app::LINK_TAG}) words.emplace_back(word);
  for (const core::LinkRange& link : links) {
    words.emplace_back(column_index(stretch.line, stretch.from + link.from));
    words.emplace_back(column_index(stretch.line, stretch.from + link.to));
  }
  tk::call_words(interp, words);
}

/// Returns the name the table gives the action run by `command`, a menu entry's label.
std::string name_of(const char* command) {
  for (const app::Action& action : app::actions())
    if (std::string_view(action.command) == command) return action.name;
  return command;
}

app::MenuEntry menu_command(const char* command, const std::string& index) {
  app::MenuEntry entry;
  entry.label = name_of(command);
  entry.command = {command, index};
  return entry;
}

/// Opens `link`, printing why when it cannot be opened.
bool open_link(app::AppState& state, const LinkAt& link) {
  if (link.address.empty()) {
    core::print(core::OPEN_LINK_FAILED, "not a web or mail address that may be opened: " + link.text);
    return false;
  }
  return state.links->open(link.address);
}

/// Control+click at the screen position `x`, `y`: opens the link there, or else places the insertion
/// cursor as Tk's Text class does for it (the binding stops before the class).
void click_at(app::AppState& state, int x, int y) {
  Tcl_Interp* interp = state.interp;
  const std::string& path = state.editor.path;
  int root_x = std::stoi(tk::call(interp, {"winfo", "rootx", path}));
  int root_y = std::stoi(tk::call(interp, {"winfo", "rooty", path}));
  std::string at = "@" + std::to_string(x - root_x) + "," + std::to_string(y - root_y);
  if (std::optional<LinkAt> link = link_at(state, at)) {
    open_link(state, *link);
    return;
  }
  widgets::editor_set_insert(state.editor, widgets::editor_index(state.editor, at));
  if (tk::call(interp, {reader(state), "cget", "-autoseparators"}) == "1")
    tk::call(interp, {reader(state), "edit", "separator"});
}

}  // namespace

std::optional<LinkAt> link_at(app::AppState& state, const std::string& index) {
  const std::string where = widgets::editor_index(state.editor, index);
  std::vector<std::string> tags = widgets::editor_tags_at(state.editor, where);
  if (std::find(tags.begin(), tags.end(), app::LINK_TAG) == tags.end()) return std::nullopt;
  const Pos pos = parse_pos(where);
  const auto column = static_cast<std::size_t>(pos.ch);
  for (core::LinkRange& link : core::find_links(line_text(state, pos.line))) {
    if (column < link.from || column >= link.to) continue;
    LinkAt found{column_index(pos.line, link.from), column_index(pos.line, link.to), std::move(link.text), {}};
    if (!core::address_to_open(found.text, &found.address)) found.address.clear();
    return found;
  }
  return std::nullopt;
}

LinkOpeners::~LinkOpeners() {
  for (const auto& [pid, watch] : watched_) core::reap_opener(pid);
  reap_unwatched();
}

void LinkOpeners::reap_unwatched() {
  std::erase_if(unwatched_, [](int pid) { return core::reap_opener(pid); });
}

bool LinkOpeners::open(const std::string& address) {
  reap_unwatched();
  core::StartedOpener started;
  core::Error err;
  if (!core::start_opener(address, &started, &err)) {
    core::print(core::OPEN_LINK_FAILED, err.text);
    return false;
  }
  const int pid = started.pid;
  if (pid <= 0) return true;  // the system opened it without a child of ours
  if (!started.ended.is_open()) {
    unwatched_.push_back(pid);
    return true;
  }
  // The pidfd becomes readable once the opener has ended: it is reaped then, and its watch goes.
  watched_[pid] = std::make_unique<tk::FdWatch>(tk::OwnedFd(started.ended.release()), [this, pid] {
    if (core::reap_opener(pid)) watched_.erase(pid);
  });
  return true;
}

bool open_link_at(app::AppState& state, const std::string& index) {
  std::optional<LinkAt> link = link_at(state, index);
  return link && open_link(state, *link);
}

bool copy_link_address(app::AppState& state, const std::string& index) {
  std::optional<LinkAt> link = link_at(state, index);
  if (!link) return false;
  const std::string& copied = link->address.empty() ? link->text : link->address;
  tk::call(state.interp, {"clipboard", "clear", "-displayof", state.editor.path});
  tk::call(state.interp, {"clipboard", "append", "-displayof", state.editor.path, "--", copied});
  return true;
}

void register_links(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  state.marks->add_pass([&state](const LineStretch& stretch) { mark_links(state, stretch); });

  // The theme gives the colour (themes/theme_switch.cc); the underline is the link's own.
  tk::call(interp, {reader(state), "tag", "configure", app::LINK_TAG, "-underline", 1});
  // A hand over a link, and the editor's own pointer again off it. Each script is one command, a list.
  const std::string text_cursor = tk::call(interp, {state.editor.path, "cget", "-cursor"});
  tk::call(interp, {reader(state), "tag", "bind", app::LINK_TAG, "<Enter>",
                    tk::make_list({state.editor.path, "configure", "-cursor", LINK_CURSOR})});
  tk::call(interp, {reader(state), "tag", "bind", app::LINK_TAG, "<Leave>",
                    tk::make_list({state.editor.path, "configure", "-cursor", text_cursor})});

  tk::create_command(interp, app::OPEN_LINK_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 1) open_link_at(state, args[0]);
  });
  tk::create_command(interp, app::COPY_LINK_ADDRESS_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 1) copy_link_address(state, args[0]);
  });
  tk::create_command(interp, app::OPEN_LINK_AT_POINTER_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 2) click_at(state, std::stoi(args[0]), std::stoi(args[1]));
  });

  state.menu_extras.add(app::MenuPlace::top, [&state](const std::string& index) {
    std::vector<app::MenuEntry> entries;
    if (!link_at(state, index)) return entries;
    entries.push_back(menu_command(app::OPEN_LINK_COMMAND, index));
    entries.push_back(menu_command(app::COPY_LINK_ADDRESS_COMMAND, index));
    return entries;
  });
}

}  // namespace editing
