#include "storage/notes_list.h"

namespace storage {

void populate_notes_list_frame(app::AppState&) {}
void load_note_and_return_to_textbox(app::AppState&, const std::string&) {}

}  // namespace storage
