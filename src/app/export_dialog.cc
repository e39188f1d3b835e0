/*
 * The export command blocks in Tk's save dialog, then hands the chosen path, with a paper size
 * picked from the locale, to the note store, which does the writing.
 */
#include "app/export_dialog.h"

#include <cstdlib>

#include "core/data_dir.h"
#include "core/documents_dir.h"
#include "core/pdf_writer.h"
#include "state/commands.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/callback.h"

namespace app {

void export_with_dialog(AppState& state) {
  Tcl_Interp* interp = state.interp;
  auto getenv = [](const char* name) { return std::getenv(name); };
  std::string start = core::documents_dir(state.env->disk(), getenv, core::account_home);
  tk::Obj types = tk::make_list({tk::make_list({"Markdown", ".md"}), tk::make_list({"HTML", ".html"}),
                                 tk::make_list({"PDF", ".pdf"}), tk::make_list({"Text", ".txt"})});
  // A name typed without an extension gets .md, so "trip" comes back as "trip.md" and is exported
  // under that name.
  std::string path = tk::call(interp, {"tk_getSaveFile", "-parent", state.window.top, "-title", "Export note",
                                       "-initialdir", start, "-initialfile", EXPORT_FILE_NAME, "-defaultextension",
                                       ".md", "-filetypes", types});
  if (path.empty()) return;  // cancelled
  storage::export_note(state, path, core::paper_for_locale(getenv));
}

void register_export_command(AppState& state) {
  // The command holds a reference to the state, not a copy, so the state must outlive any call of
  // it.
  tk::create_command(state.interp, EXPORT_COMMAND, [&state](const auto&) { export_with_dialog(state); });
}

}  // namespace app
