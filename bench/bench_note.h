// The benchmarks' generated notes, and the small timing helpers they share.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/note_file.h"

namespace bench {

/// One format range of a generated note and the tag the editor keeps it under.
struct BenchRange {
  std::string kind;
  std::string start;
  std::string end;
  std::string tag;
};

/// A generated note: the editor's whole text (closing newline included) and its ranges.
struct BenchNote {
  std::string text;
  std::vector<BenchRange> ranges;
};

/// The size of a generated note and what the rows call it.
struct NoteSize {
  std::size_t bytes;  // the text's size, at least
  int ranges;         // format ranges, one tag each
  const char* label;  // e.g. "1 MiB, 10,000 ranges"
};

/// The note every timing uses.
inline constexpr NoteSize ONE_MIB_NOTE{std::size_t{1} << 20, 10000, "1 MiB, 10,000 ranges"};
/// The large note of the memory rows.
inline constexpr NoteSize FIVE_MB_NOTE{5000000, 250000, "5 MB, 250,000 ranges"};

/// Returns a note of lines of 99 characters (a non-ASCII one in every eighth line) and `size.ranges`
/// ranges spread over its first lines, no two overlapping. Always the same note for the same size.
BenchNote make_note(const NoteSize& size);

/// Returns the note as the file layout holds it: one entry per tag.
core::NoteData note_data(const BenchNote& note);

/// Returns the run time of `action` in milliseconds.
template <typename Action>
double time_ms(Action&& action) {
  auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Returns the median of the values (0 for none).
double median(std::vector<double> values);

/// Returns the value below which `fraction` of the values lie (nearest rank; 0 for none).
double percentile(std::vector<double> values, double fraction);

/// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

/// Writes a whole file; exits with a message when it cannot.
void write_file(const std::string& path, const std::string& bytes);

/// Returns this process's resident size in KiB (VmRSS), or -1 if it cannot be read.
long resident_kib();

/// Returns this process's peak resident size in KiB (VmHWM), or -1 if it cannot be read.
long peak_resident_kib();

}  // namespace bench
