// Any bytes as a note file: the reader never throws, its verdict agrees with
// a plain JSON check, and a plan holds only what its status allows. A plan that
// loads completely is written back and read again to the same plan. The fast
// path for the written layout reads whatever it takes as the general reader does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "core/byte_order_mark.h"
#include "core/note_file.h"

namespace {

using core::NotePlan;
using core::NoteReadStatus;

/// Checks what each status promises about the plan's content, ranges and error.
void check_plan_shape(const NotePlan& plan) {
  fuzz::require((plan.status == NoteReadStatus::ok) == plan.error.empty(), "error text only when not ok");
  const bool editor_untouched =
      plan.status == NoteReadStatus::invalid_json || plan.status == NoteReadStatus::unreadable;
  if (editor_untouched || plan.status == NoteReadStatus::not_object)
    fuzz::require(plan.content.empty() && plan.ranges.empty(), "nothing to apply after an early failure");
  fuzz::require(core::is_valid_utf8(plan.content), "content is valid UTF-8");
  for (const core::PlannedRange& range : plan.ranges) {
    fuzz::require(core::is_valid_utf8(range.start) && core::is_valid_utf8(range.end), "positions are UTF-8");
    fuzz::require(!range.type || core::is_valid_utf8(*range.type), "types are UTF-8");
  }
}

/// Checks the status against an independent reading of the same bytes.
void check_verdict(const std::string& bytes, const NotePlan& plan) {
  if (bytes.empty() || bytes.starts_with(core::BYTE_ORDER_MARK)) {
    fuzz::require(plan.status == NoteReadStatus::invalid_json, "empty or byte-order mark is invalid JSON");
    return;
  }
  if (!core::is_valid_utf8(bytes)) {
    fuzz::require(plan.status == NoteReadStatus::unreadable, "bytes that are not UTF-8 are unreadable");
    return;
  }
  const bool is_json = nlohmann::json::accept(bytes);
  fuzz::require(is_json == (plan.status != NoteReadStatus::invalid_json), "invalid JSON exactly when not JSON");
}

/// Writes a completely loaded plan as a note (one entry per range) and reads it back.
void check_round_trip(const NotePlan& plan) {
  if (plan.status != NoteReadStatus::ok) return;
  core::NoteData note{plan.content, {}};
  for (const core::PlannedRange& range : plan.ranges)
    note.formatting.push_back({range.type.value_or(""), {{range.start, range.end}}});
  const std::string written = core::write_note_json(note);
  fuzz::require(written == fuzz::expected_note_layout(note), "writer follows the layout");
  const NotePlan again = core::read_note_json(written);
  fuzz::require(again.status == NoteReadStatus::ok, "a written note reads back");
  fuzz::require(again.content == plan.content, "content survives");
  fuzz::require(again.ranges.size() == plan.ranges.size(), "every range survives");
  for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
    fuzz::require(again.ranges[i].type == plan.ranges[i].type.value_or(""), "type survives");
    fuzz::require(again.ranges[i].start == plan.ranges[i].start && again.ranges[i].end == plan.ranges[i].end,
                  "positions survive");
  }
}

/// Returns true if the two plans hold the same status, content, ranges and error.
bool same_plan(const NotePlan& a, const NotePlan& b) {
  if (a.status != b.status || a.content != b.content || a.error != b.error) return false;
  if (a.ranges.size() != b.ranges.size()) return false;
  for (std::size_t i = 0; i < a.ranges.size(); ++i) {
    const core::PlannedRange& x = a.ranges[i];
    const core::PlannedRange& y = b.ranges[i];
    if (x.type != y.type || x.start != y.start || x.end != y.end) return false;
  }
  return true;
}

/// Checks the reader, and the fast path when it takes the bytes, against the general reader.
void check_fast_path(const std::string& bytes, const NotePlan& plan) {
  const NotePlan general = core::read_note_json_general(bytes);
  fuzz::require(same_plan(plan, general), "the reader agrees with the general reader");
  if (const std::optional<NotePlan> fast = core::read_note_json_fast(bytes))
    fuzz::require(same_plan(*fast, general), "the fast path agrees with the general reader");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const NotePlan plan = core::read_note_json(bytes);
  check_plan_shape(plan);
  check_verdict(bytes, plan);
  check_round_trip(plan);
  check_fast_path(bytes, plan);
  return 0;
}
