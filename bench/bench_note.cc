/*
 * Generates a repeatable formatted note and turns it into the structure the note file is written
 * from. The rest serves the measuring: median and percentile summarise timings, whole-file reads
 * and writes move the data, and the kernel's status file gives memory use. The functions share no
 * changing state.
 */
#include "bench_note.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

/// Characters per line, before its newline.
constexpr int LINE_CHARS = 99;

/// The seven kinds, cycled over the ranges.
constexpr const char* KINDS[] = {"bold", "italic", "underline", "overstrike", "heading", "heading2", "heading3"};

/// Words the generated text is made of.
constexpr const char* WORDS[] = {"the", "wren", "sings", "under", "a", "penny", "sky", "notes", "keep",
                                 "every", "small", "thought", "in", "order", "while", "rain", "falls"};

/// Reads one "Vm...:" line of /proc/self/status, in KiB.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The match is at the line's start; strtol then skips the blanks after the field and stops
  // before the unit. A missing file or field ends in -1.
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::strtol(line.c_str() + std::char_traits<char>::length(field), nullptr, 10);
  return -1;
}

}  // namespace

BenchNote make_note(const NoteSize& size) {
  BenchNote note;
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed; unsigned overflow wraps by definition. The
  // shift drops the low bits, which vary least.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Both divisions round up. For 1048576 bytes and 10000 ranges this gives 10486 lines and 1 range
  // per line; for 5000000 and 250000, 50000 lines and 5. The byte count must be at least 1, since
  // lines is a divisor.
  size_t lines = (size.bytes + LINE_CHARS) / (LINE_CHARS + 1);
  int per_line = static_cast<int>((static_cast<size_t>(size.ranges) + lines - 1) / lines);
  note.ranges.reserve(size.ranges);
  for (int line = 1; note.text.size() < size.bytes; ++line) {
    std::string row;
    while (static_cast<int>(row.size()) < LINE_CHARS) {
      row += WORDS[next() % std::size(WORDS)];
      row += ' ';
    }
    row.resize(LINE_CHARS);
    // Done after the resize, so the row keeps 99 characters while its UTF-8 form grows by one or
    // two bytes.
    if (line % 8 == 0) row.replace(40, 1, line % 16 == 0 ? "\u00e9" : "\u2014");
    note.text += row;
    note.text += '\n';
    for (int slot = 0; slot < per_line && static_cast<int>(note.ranges.size()) < size.ranges; ++slot) {
      int from = 0;
      int to = 0;
      std::string kind;
      if (per_line == 1) {
        from = static_cast<int>(next() % 60);
        to = from + 5 + static_cast<int>(next() % 30);
        kind = KINDS[line % std::size(KINDS)];
      } else {
        // Each range keeps to its own slot of the line, so none overlaps another.
        int width = LINE_CHARS / per_line;
        // With 5 ranges per line, width is 19: slot 1 starts at 19 to 27 and ends at 36 at the
        // latest, before slot 2 at 38. The modulus below needs a width of at least 6.
        from = slot * width + static_cast<int>(next() % (width / 2));
        to = from + 3 + static_cast<int>(next() % (width / 2 - 2));
        kind = KINDS[(line * per_line + slot) % std::size(KINDS)];
      }
      std::string start = std::to_string(line) + "." + std::to_string(from);
      std::string end = std::to_string(line) + "." + std::to_string(to);
      note.ranges.push_back({kind, start, end, core::format_tag_name(kind, start, end)});
    }
  }
  return note;
}

core::NoteData note_data(const BenchNote& note) {
  core::NoteData data{note.text, {}};
  data.formatting.reserve(note.ranges.size());
  for (const BenchRange& range : note.ranges) data.formatting.push_back({range.kind, {{range.start, range.end}}});
  return data;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Ranks count from 1: 0.9 of 15 values is 13.5, so rank 14, index 13. The clamp keeps a fraction
  // of 0 on the first value.
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Closing flushes the buffer, so a late write error shows in the check below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

long resident_kib() { return status_kib("VmRSS:"); }

long peak_resident_kib() { return status_kib("VmHWM:"); }

}  // namespace bench
