// Exporting the 1 MiB, 10,000-range note, as the writer thread does it (no display needed):
//  - Markdown and HTML: the whole export (styled lines, the document, the crash-safe write) against a
//    crash-safe write of the same number of bytes;
//  - PDF: its time, pages and pages per second, as information.
//
// Usage: bench_export [REPETITIONS]
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_note.h"
#include "bench_setup.h"
#include "core/atomic_write.h"
#include "core/disk.h"
#include "core/note_export.h"

namespace {

/// Allowed ratio of a Markdown or HTML export to writing as many bytes crash-safe.
constexpr double EXPORT_TARGET = 1.5;

/// Returns the pages of a PDF: its page objects ("/Type /Page", not "/Type /Pages").
int pdf_pages(std::string_view pdf) {
  int pages = 0;
  constexpr std::string_view PAGE = "/Type /Page";
  for (std::size_t at = pdf.find(PAGE); at != std::string_view::npos; at = pdf.find(PAGE, at + PAGE.size()))
    if (at + PAGE.size() >= pdf.size() || pdf[at + PAGE.size()] != 's') ++pages;
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 9;
  const bench::TempDir temp("bench_export");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  const core::NoteData note = bench::note_data(bench::make_note(bench::ONE_MIB_NOTE));
  core::Disk& disk = core::real_disk();
  struct Side {
    const char* name;
    const char* extension;
    core::ExportFormat format;
  };
  const Side sides[] = {{"Markdown", ".md", core::ExportFormat::markdown}, {"HTML", ".html", core::ExportFormat::html}};
  for (const Side& side : sides) {
    std::string bytes;
    core::Error err;
    if (!core::export_bytes(note, side.format, core::Paper::a4, &bytes, &err)) {
      std::fprintf(stderr, "bench_export: %s: %s\n", side.name, err.text.c_str());
      return 1;
    }
    std::string exported = base + "/note" + side.extension;
    std::string plain = base + "/plain" + side.extension;
    std::vector<double> export_ms;
    std::vector<double> write_ms;
    for (int r = 0; r < repetitions; ++r) {
      bool ok = true;
      export_ms.push_back(bench::time_ms([&] { ok = core::export_note(disk, note, exported, core::Paper::a4, &err) && ok; }));
      write_ms.push_back(bench::time_ms([&] { ok = core::write_file_atomic(disk, plain, bytes, &err) && ok; }));
      if (!ok) {
        std::fprintf(stderr, "bench_export: %s: %s\n", side.name, err.text.c_str());
        return 1;
      }
    }
    std::printf("row\t%s export, %s (floor: crash-safe write of its %zu bytes)\t%.3f\t%.3f\tms\t%.2f\n", side.name,
                bench::ONE_MIB_NOTE.label, bytes.size(), bench::median(export_ms), bench::median(write_ms),
                EXPORT_TARGET);
  }

  std::vector<double> pdf_ms;
  std::string pdf_path = base + "/note.pdf";
  for (int r = 0; r < std::max(1, repetitions / 3); ++r) {
    core::Error err;
    bool ok = true;
    pdf_ms.push_back(bench::time_ms([&] { ok = core::export_note(disk, note, pdf_path, core::Paper::a4, &err); }));
    if (!ok) {
      std::fprintf(stderr, "bench_export: PDF: %s\n", err.text.c_str());
      return 1;
    }
  }
  int pages = pdf_pages(bench::read_file(pdf_path));
  double seconds = bench::median(pdf_ms) / 1000.0;
  std::printf("info\tPDF export, %s: time, pages, pages per second\t%.0f ms, %d, %.0f\n", bench::ONE_MIB_NOTE.label,
              bench::median(pdf_ms), pages, seconds > 0 ? pages / seconds : 0.0);

  return 0;
}
