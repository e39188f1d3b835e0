/*
 * Checks how core::plain_words turns an error into a phrase for people. One test builds errors by
 * hand and looks at the mapping alone; the other makes core::write_file_atomic fail and words the
 * error it hands back, so it also notices when the writer reports another code than the mapping
 * expects. A code with a phrase of its own drops the error's text, while other codes keep that
 * text in brackets after a general phrase.
 */
#include "core/plain_words.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/failing_disk.h"

namespace {

namespace fs = std::filesystem;

TEST(PlainWords, TheCodeDecidesTheWords) {
  struct Case {
    core::Error error;
    std::string words;
  } cases[] = {
      {core::system_error(ENOSPC), "the disk is full"},
      {core::system_error(EDQUOT), "your disk quota is used up"},
      {core::system_error(EROFS), "the disk can only be read"},
      {core::Error{core::FILE_READ_ONLY, "the file is read-only: '/n/notes.json'"},
       "the note file is marked read-only"},
      {core::system_error(EACCES), "Pennywren may not write to its folder"},
      {core::system_error(EPERM), "Pennywren may not write to its folder"},
      {core::system_error(EISDIR), "a folder stands where the note file should be"},
      {core::Error{core::NOT_REGULAR_FILE, "not a regular file (a FIFO)"},
       "something other than a file stands where the note file should be"},
      {core::system_error(ENOENT), "the note's folder is gone"},
      {core::system_error(EIO), "the disk reported an error"},
      // A code without words of its own shows the text it came with.
      {core::with_path(core::system_error(ENAMETOOLONG), "/n/notes.json"),
       "the note file could not be written (File name too long: '/n/notes.json')"},
      {core::Error{core::CHANGED_ELSEWHERE, "another program kept changing the file"},
       "the note file could not be written (another program kept changing the file)"},
      // Only the code counts: a text that merely mentions a known failure is shown as it is.
      {core::Error{core::NO_CODE, "No space left on device, said the step"},
       "the note file could not be written (No space left on device, said the step)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.text);
    EXPECT_EQ(core::plain_words(c.error), c.words);
  }
}

// The codes the real disk gives for what a person meets most often reach the words meant for them.
TEST(PlainWords, RealFailuresOfAWriteGetTheirWords) {
  std::string base = fs::temp_directory_path() / "pennywren-words-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  fs::path dir = base;
  struct Case {
    const char* what;
    // Called inside the loop, right before the write, so each row's obstacle is created only when
    // its turn comes. The lambdas capture dir by reference.
    std::function<std::string()> arrange;  // returns the path to write
    core::Disk* disk;
    std::string words;
  };
  FailingDisk full;
  // A full disk can't be arranged in a temporary folder, so this one fails at the step that writes
  // the content; the other rows use the real disk.
  full.fail_at = DiskStep::write_all;
  Case cases[] = {
      {"a folder in the note's place",
       [&] {
         fs::create_directory(dir / "folder.json");
         return (dir / "folder.json").string();
       },
       &core::real_disk(), "a folder stands where the note file should be"},
      {"a note marked read-only",
       [&] {
         // The stream is a temporary, closed before the mode changes. The words expected below
         // belong to FILE_READ_ONLY, not to EACCES, so the writer has to tell a read-only note
         // from a folder it may not write to.
         std::ofstream(dir / "locked.json") << "{}";
         ::chmod((dir / "locked.json").c_str(), 0444);
         return (dir / "locked.json").string();
       },
       &core::real_disk(), "the note file is marked read-only"},
      {"the note's folder gone", [&] { return (dir / "gone" / "notes.json").string(); }, &core::real_disk(),
       "the note's folder is gone"},
      {"a full disk", [&] { return (dir / "notes.json").string(); }, &full, "the disk is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::Error err;
    // Fatal, because after a write that succeeded err would hold no failure to put into words.
    ASSERT_FALSE(core::write_file_atomic(*c.disk, c.arrange(), "{}", &err));
    EXPECT_EQ(core::plain_words(err), c.words) << err.text;
  }
  fs::remove_all(dir);
}

}  // namespace
