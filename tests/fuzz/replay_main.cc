// Runs a fuzz target over every file of the given directories (or files), in
// name order, with the normal compiler: what `make test` does with the corpus
// and with every input that ever crashed. A broken check aborts the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

/// Returns the files to replay for one argument: the file itself, or a directory's files in name order.
std::vector<fs::path> inputs_of(const fs::path& where) {
  std::vector<fs::path> files;
  if (fs::is_regular_file(where)) files.push_back(where);
  if (fs::is_directory(where))
    for (const auto& entry : fs::directory_iterator(where))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

/// Returns a file's bytes.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& file : inputs_of(argv[i])) {
      std::fprintf(stderr, "replaying %s\n", file.c_str());
      const std::string bytes = read_bytes(file);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
