#include "core/conflict_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/data_files.h"
#include "core/forwarding_disk.h"
#include "core/kept_copy.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* STEP_NAME = "keep the other program's version";
// The wall clock every copy is named by: 2026-06-09, a fixed moment.
constexpr std::int64_t NOW_S = 1781000000;

std::int64_t fixed_clock() { return NOW_S; }

/// The moments of a save at which the test lets "another program" write the note.
enum class Window {
  none,
  temp_written,  // the new note is written to its temporary file
  temp_flushed,  // ... and flushed
  keeping_copy,  // a version found at the note was read to be kept
  renamed,       // the new note was just renamed into place
};

/// Forwards to the real disk; runs `hook` (once, or every time with `repeat`) at `window`, and records
/// what stood at `note` right after each rename onto it.
struct WindowDisk : ForwardingDisk {
  std::string note;
  Window window = Window::none;
  std::function<void()> hook;
  bool repeat = false;
  core::FileIdentity ours;

  void at(Window now) {
    if (now != window || !hook) return;
    std::function<void()> run = hook;
    if (!repeat) hook = nullptr;
    run();
  }
  bool write_all(const core::FileHandle& handle, std::span<const std::string_view> pieces, core::Error* err) override {
    bool ok = real.write_all(handle, pieces, err);
    at(Window::temp_written);
    return ok;
  }
  bool sync(const core::FileHandle& handle, core::Error* err) override {
    bool ok = real.sync(handle, err);
    at(Window::temp_flushed);
    return ok;
  }
  bool read_file(const std::string& path, std::string* contents, core::Error* err) override {
    bool ok = real.read_file(path, contents, err);
    at(Window::keeping_copy);
    return ok;
  }
  bool rename(const std::string& from, const std::string& to, core::Error* err) override {
    bool ok = real.rename(from, to, err);
    if (ok && to == note) {
      ours = core::identify(real, note);
      at(Window::renamed);
    }
    return ok;
  }
};

struct ConflictCopyTest : ::testing::Test {
  fs::path dir;
  std::string note;
  std::shared_ptr<core::KnownIdentity> known = std::make_shared<core::KnownIdentity>();
  WindowDisk disk;
  int other_versions = 0;

  void SetUp() override {
    std::string base = fs::temp_directory_path() / "pennywren-conflict-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
    note = dir / core::NOTE_FILE_NAME;
    disk.note = note;
    // The note as this program loaded it.
    core::Error err;
    ASSERT_TRUE(core::write_file_atomic(core::real_disk(), note, "loaded", &err)) << err.text;
    known->set(core::identify(core::real_disk(), note));
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  /// The contents of every conflict copy, sorted.
  std::vector<std::string> copies() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with("notes-conflict-")) out.push_back(read(entry.path()));
    std::sort(out.begin(), out.end());
    return out;
  }
  /// Another program replaces the note with a new version, as most editors do: a new file renamed over it.
  void replace_note() {
    fs::path theirs = dir / "their-temp";
    std::ofstream(theirs) << "other " << ++other_versions;
    fs::rename(theirs, note);
  }
  /// Another program writes the note in place, keeping its inode.
  void rewrite_note() { std::ofstream(note, std::ios::trunc) << "other " << ++other_versions; }

  /// Saves `content` as the program does: the conflict step right before the rename, then the
  /// written identity recorded.
  core::SaveResult save(const std::string& content) {
    core::SaveJob job;
    job.note.content = content;
    job.path = note;
    job.before_replace.push_back(core::conflict_copy_step(disk, fixed_clock, dir.string(), note, known, STEP_NAME));
    job.after_write = [k = known](const core::SaveResult& result) { k->set(result.written); };
    return core::run_save_job(disk, job);
  }
  std::string json(const std::string& content) {
    core::NoteData data;
    data.content = content;
    return core::write_note_json(data);
  }
};

TEST_F(ConflictCopyTest, AnOutsideWriteDuringASaveIsKeptAndTheNextOneIsSeen) {
  struct Case {
    const char* label;
    bool written_before_save;  // another program wrote the note before the save began
    Window window;
    void (ConflictCopyTest::*write)();
    std::vector<std::string> kept_by_first_save;
  } cases[] = {
      {"no outside write", false, Window::none, nullptr, {}},
      {"written before the save", true, Window::none, nullptr, {"other 1"}},
      {"replaced while the new note is written", false, Window::temp_written, &ConflictCopyTest::replace_note,
       {"other 1"}},
      {"rewritten in place after it is flushed", false, Window::temp_flushed, &ConflictCopyTest::rewrite_note,
       {"other 1"}},
      {"replaced while a version is being kept", true, Window::keeping_copy, &ConflictCopyTest::replace_note,
       {"other 1", "other 2"}},
      {"replaced right after the rename", false, Window::renamed, &ConflictCopyTest::replace_note, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    other_versions = 0;
    if (c.written_before_save) replace_note();
    disk.window = c.window;
    disk.hook = c.write ? std::function<void()>([this, w = c.write] { (this->*w)(); }) : nullptr;

    core::SaveResult first = save("ours 1");
    ASSERT_TRUE(first.ok) << first.error.text;
    EXPECT_EQ(copies(), c.kept_by_first_save);
    // The identity recorded is the program's own file even when another replaced it at once.
    core::FileIdentity recorded = *known->get();
    EXPECT_EQ(recorded.inode, disk.ours.inode);
    EXPECT_EQ(recorded.device, disk.ours.device);
    EXPECT_EQ(recorded.size, disk.ours.size);
    EXPECT_EQ(recorded.modified_ns, disk.ours.modified_ns);
    std::vector<std::string> messages;
    for (const core::StepOutcome& step : first.steps) {
      EXPECT_TRUE(step.ok) << step.message;
      if (!step.message.empty()) messages.push_back(read(step.message));
    }
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, c.kept_by_first_save);

    // Whatever the first save found or missed, the next one keeps every other version.
    core::SaveResult second = save("ours 2");
    ASSERT_TRUE(second.ok) << second.error.text;
    std::vector<std::string> all;
    for (int i = 1; i <= other_versions; ++i) all.push_back("other " + std::to_string(i));
    EXPECT_EQ(copies(), all);
    EXPECT_EQ(read(note), json("ours 2"));
    EXPECT_TRUE(core::same_identity(*known->get(), core::identify(core::real_disk(), note)));
  }
}

TEST_F(ConflictCopyTest, ANoteThatKeepsChangingIsNotReplacedAndEveryVersionIsKept) {
  replace_note();
  disk.window = Window::keeping_copy;
  disk.hook = [this] { replace_note(); };
  disk.repeat = true;
  core::SaveResult result = save("ours");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error.text, "another program kept changing the file: '" + note + "'");
  disk.hook = nullptr;
  EXPECT_EQ(read(note), "other " + std::to_string(other_versions));
  // Each version seen was kept; the last one is still the note.
  std::vector<std::string> kept = copies();
  EXPECT_EQ(kept.size(), static_cast<size_t>(other_versions - 1));
  for (const std::string& version : kept) EXPECT_NE(version, read(note));
}

TEST_F(ConflictCopyTest, AVersionThatCannotBeKeptStopsTheSave) {
  struct NoCopiesDisk : ForwardingDisk {
    bool rename_new(const std::string&, const std::string&, bool* taken, core::Error* err) override {
      *taken = false;
      *err = core::system_error(EROFS);
      return false;
    }
  } no_copies;
  replace_note();
  core::SaveJob job;
  job.note.content = "ours";
  job.path = note;
  job.before_replace.push_back(core::conflict_copy_step(no_copies, fixed_clock, dir.string(), note, known, STEP_NAME));
  core::SaveResult result = core::run_save_job(no_copies, job);
  EXPECT_FALSE(result.ok);
  std::string start = "Read-only file system: '" + (dir / "notes-conflict-").string() + core::local_stamp(NOW_S);
  EXPECT_TRUE(result.error.text.starts_with(start) && result.error.text.ends_with(".json'")) << result.error.text;
  EXPECT_EQ(result.error.code, EROFS) << "the code travels with the text";
  ASSERT_FALSE(result.steps.empty());
  EXPECT_EQ(result.steps.back().name, STEP_NAME);
  EXPECT_FALSE(result.steps.back().ok);
  EXPECT_EQ(read(note), "other 1");
}

}  // namespace
