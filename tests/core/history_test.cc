/*
 * Tests the note's history: snapshot names, the rule for when a copy is due, the copying itself,
 * pruning, listing, reading and labels. Pure functions are checked with tables of cases against a
 * fixed NOW, while the disk tests work in a fresh temporary directory through a disk that can
 * refuse chosen steps or paths. Two times matter throughout: the one in a snapshot's name, taken
 * from the note's modification time, and the file's own modification time, which says when the
 * copy was written. The tests set both by hand, so neither depends on the system clock.
 */
#include "core/history.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "core/failing_disk.h"

namespace {

namespace fs = std::filesystem;

// Times are whole seconds and sizes are bytes, so DAY is 86,400 and MIB is 1,048,576.
constexpr std::int64_t MINUTE = 60;
constexpr std::int64_t HOUR = 60 * MINUTE;
constexpr std::int64_t DAY = 24 * HOUR;
constexpr std::int64_t MIB = 1024 * 1024;

// tm counts years from 1900 and months from 0, so 2026 and 12 are stored as 126 and 11. timegm
// reads the fields as UTC whatever TZ says, which lets NOW be computed before any SetUp has run.
std::int64_t utc(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&tm));
}

// Tuesday 15 December 2026, 12:00 UTC.
const std::int64_t NOW = utc(2026, 12, 15, 12, 0);

// Names, days and labels are local time; UTC makes them the same everywhere.
struct HistoryTest : ::testing::Test {
  void SetUp() override {
    // tzset makes the C library take up the new TZ. Both last for the whole process and are not
    // put back.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// --- names ---------------------------------------------------------------

TEST_F(HistoryTest, SnapshotNamesAreParsedExactly) {
  struct Case {
    const char* name;
    bool ok;
    // The two defaults fill the rows that must be refused, where the loop stops before comparing
    // them.
    std::int64_t time_s = 0;
    int ordinal = 0;
  } cases[] = {
      {"notes-20261215-091200.json", true, utc(2026, 12, 15, 9, 12), 1},
      {"notes-20261215-091200-2.json", true, utc(2026, 12, 15, 9, 12), 2},
      {"notes-20261215-091200-17.json", true, utc(2026, 12, 15, 9, 12), 17},
      {"notes-20280229-235959.json", true, utc(2028, 2, 29, 23, 59, 59), 1},
      {"notes-20261215-091200-1.json", false},    // the plain name is ordinal 1
      {"notes-20261215-091200-0.json", false},
      {"notes-20261215-091200-02.json", false},   // one name per ordinal
      {"notes-20261215-091200-.json", false},
      {"notes-20261215-091200-2x.json", false},
      {"notes-20261215-091200-1234567890.json", false},
      {"notes-[exec rm].json", false},
      {"notes-$(rm -rf ~).json", false},
      {"notes-2026121-091200.json", false},
      {"notes-20261315-091200.json", false},      // month 13
      {"notes-20270229-091200.json", false},      // not a leap year
      {"notes-20261200-091200.json", false},
      {"notes-20261215-241200.json", false},
      {"notes-20261215-096000.json", false},
      {"notes-20261215-091260.json", false},
      {"notes-20261215_091200.json", false},
      {"notes-+0261215-091200.json", false},
      {"notes-20261215-091200.JSON", false},
      {"notes-20261215-091200.jsonx", false},
      {"notes-20261215-091200.json.tmp-Ab12Cd", false},
      {"Notes-20261215-091200.json", false},
      {" notes-20261215-091200.json", false},
      {"notes-20261215-091200.json ", false},
      {"xnotes-20261215-091200.json", false},
      {core::NOTE_FILE_NAME, false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Snapshot snapshot;
    // ASSERT ends the test at the first wrong verdict, since the fields checked below mean
    // something only after a successful parse.
    ASSERT_EQ(core::parse_snapshot_name(c.name, &snapshot), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(snapshot.name, c.name);
    EXPECT_EQ(snapshot.time_s, c.time_s);
    EXPECT_EQ(snapshot.ordinal, c.ordinal);
  }
}

TEST_F(HistoryTest, BuiltNamesReadBackToTheirTimeAndOrdinal) {
  EXPECT_EQ(core::snapshot_name(utc(2026, 12, 15, 9, 12), 1), "notes-20261215-091200.json");
  EXPECT_EQ(core::snapshot_name(utc(2026, 12, 15, 9, 12), 3), "notes-20261215-091200-3.json");
  for (std::int64_t t : {utc(1999, 1, 1, 0, 0), utc(2026, 12, 15, 9, 12, 7), utc(2099, 12, 31, 23, 59, 59)}) {
    // Ordinal 1 has no suffix, 2 has one digit and 10 has two. The round trip is exact because UTC
    // has no hour that occurs twice, as a zone with summer time does.
    for (int ordinal : {1, 2, 10}) {
      core::Snapshot snapshot;
      ASSERT_TRUE(core::parse_snapshot_name(core::snapshot_name(t, ordinal), &snapshot));
      EXPECT_EQ(snapshot.time_s, t);
      EXPECT_EQ(snapshot.ordinal, ordinal);
    }
  }
}

// --- the rule ------------------------------------------------------------

TEST_F(HistoryTest, TheSnapshotRule) {
  using core::SnapshotResult;
  // The rows also fix which rule wins. A missing file beats force, and "not due" beats "same
  // bytes": identical bytes one minute after the last copy give not_due, but give same_bytes when
  // forced. The five-minute limit is strict, so exactly 300 seconds is still too early.
  struct Case {
    const char* what;
    bool note_is_file;
    std::vector<std::int64_t> written_ago;  // when each snapshot was written, seconds before NOW
    bool same_bytes;
    bool force;
    SnapshotResult expected;
  } cases[] = {
      {"no snapshot yet", true, {}, false, false, SnapshotResult::taken},
      {"newest 4 min old", true, {4 * MINUTE}, false, false, SnapshotResult::not_due},
      {"newest exactly 5 min old", true, {5 * MINUTE}, false, false, SnapshotResult::not_due},
      {"newest 6 min old", true, {6 * MINUTE}, false, false, SnapshotResult::taken},
      {"the latest written decides, not the first listed", true, {2 * HOUR, 4 * MINUTE}, false, false,
       SnapshotResult::not_due},
      {"forced within 1 min", true, {30}, false, true, SnapshotResult::taken},
      {"same bytes forced", true, {30}, true, true, SnapshotResult::same_bytes},
      {"same bytes old", true, {2 * HOUR}, true, false, SnapshotResult::same_bytes},
      {"same bytes, not due", true, {MINUTE}, true, false, SnapshotResult::not_due},
      {"written an hour ahead (the clock set back since)", true, {-HOUR}, false, false, SnapshotResult::taken},
      {"written ahead, and one since the clock was set back 1 min ago", true, {-HOUR, MINUTE}, false, false,
       SnapshotResult::not_due},
      {"written ahead, and one since 6 min ago", true, {-HOUR, 6 * MINUTE}, false, false, SnapshotResult::taken},
      {"written 1 s ahead", true, {-1}, false, false, SnapshotResult::taken},
      {"written this second", true, {0}, false, false, SnapshotResult::not_due},
      {"missing file", false, {}, false, false, SnapshotResult::no_file},
      {"missing file, forced", false, {2 * HOUR}, false, true, SnapshotResult::no_file},
  };
  for (const Case& c : cases) {
    core::SnapshotFacts facts;
    facts.note_is_file = c.note_is_file;
    // A negative age lies ahead of NOW: -HOUR becomes NOW + 3,600. Such a time does not hold off a
    // copy, but a second one in the past still can, as the row with -HOUR and MINUTE shows.
    for (std::int64_t ago : c.written_ago) facts.written_s.push_back(NOW - ago);
    facts.same_as_newest = c.same_bytes;
    EXPECT_EQ(core::decide_snapshot(facts, NOW, c.force), c.expected) << c.what;
  }
}

// --- snapshots on disk ---------------------------------------------------

// A disk that counts file reads, fails reads of one path, and can refuse to create directories.
struct TestDisk : FailingDisk {
  int reads = 0;
  // These three are compared as whole strings, so a test has to spell the path just as the code
  // under test builds it: the history directory, a slash and the name.
  std::string unreadable;
  std::string unstatable;
  std::string unremovable;
  bool refuse_dirs = false;

  bool read_file(const std::string& path, std::string* contents, core::Error* err) override {
    // Counted before the path is checked, so refused attempts are included.
    ++reads;
    if (path == unreadable) {
      *err = core::system_error(EACCES);
      return false;
    }
    // Other paths go on to FailingDisk, so a chosen path and a chosen step can fail in the same
    // test.
    return FailingDisk::read_file(path, contents, err);
  }
  bool stat(const std::string& path, core::FileInfo* info, core::Error* err) override {
    if (path == unstatable) {
      *err = core::system_error(EACCES);
      return false;
    }
    return FailingDisk::stat(path, info, err);
  }
  bool make_dirs(const std::string& path, core::Error* err) override {
    if (refuse_dirs) {
      *err = core::system_error(EACCES);
      return false;
    }
    return FailingDisk::make_dirs(path, err);
  }
  bool remove(const std::string& path, core::Error* err) override {
    // EPERM reads "Operation not permitted", while the EACCES used above reads "Permission
    // denied". The messages expected in the tests depend on that difference.
    if (path == unremovable) {
      *err = core::system_error(EPERM);
      return false;
    }
    return FailingDisk::remove(path, err);
  }
};

// GoogleTest builds a new fixture for each test, so the read counter starts at zero and a fault
// set in one test does not reach the next.
struct HistoryDiskTest : HistoryTest {
  fs::path dir;
  std::string data_dir;
  std::string note;
  std::string history;
  TestDisk disk;

  void SetUp() override {
    // The time zone has to be set first, because snapshot names are built from local time.
    HistoryTest::SetUp();
    std::string base = fs::temp_directory_path() / "pennywren-history-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
    data_dir = dir.string();
    note = (dir / core::NOTE_FILE_NAME).string();
    history = (dir / core::HISTORY_DIR_NAME).string();
  }
  void TearDown() override { fs::remove_all(dir); }

  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // Writes the note as a save would leave it, modified at `time_s` (+ `extra_ns`).
  void save_note(const std::string& bytes, std::int64_t time_s, long extra_ns = 0) {
    // The bytes go first, since writing would move the modification time to the present and undo
    // the date set below.
    write(note, bytes);
    struct timespec times[2] = {{time_s, extra_ns}, {time_s, extra_ns}};
    ASSERT_EQ(utimensat(AT_FDCWD, note.c_str(), times, 0), 0);
  }
  /// Sets when the file at `path` was last written.
  static void date(const std::string& path, std::int64_t time_s) {
    struct timespec times[2] = {{time_s, 0}, {time_s, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
  /// Puts a snapshot into history/, written at `written_s`: by default the time its name gives, as a
  /// snapshot taken at once.
  void put_snapshot(const std::string& name, const std::string& bytes,
                    std::optional<std::int64_t> written_s = std::nullopt) {
    fs::create_directories(history);
    std::string path = (fs::path(history) / name).string();
    write(path, bytes);
    core::Snapshot parsed;
    // A name that does not parse, such as readme.txt, gives no time, and its file keeps the moment
    // it was really written.
    if (!written_s && core::parse_snapshot_name(name, &parsed)) written_s = parsed.time_s;
    if (written_s) date(path, *written_s);
  }
  /// Puts ten snapshots of the last ten minutes, which pruning never deletes; returns their names.
  std::vector<std::string> put_ten_recent() {
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i) {
      names.push_back(core::snapshot_name(NOW - i * MINUTE, 1));
      put_snapshot(names.back(), "recent");
    }
    return names;
  }
  std::vector<std::string> history_names() {
    std::vector<std::string> out;
    // A missing directory counts as an empty list, so tests can compare names before anything has
    // been copied.
    if (!fs::exists(history)) return out;
    for (const auto& entry : fs::directory_iterator(history)) out.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted for comparison with a
    // literal list.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Runs one save's worth of history at the chosen time and checks whether it succeeded. Tests
  // that expect a failure pass false for expect_ok and then read the reason from last_err.
  core::SnapshotOutcome take(std::int64_t now_s, bool force, bool expect_ok = true) {
    core::SnapshotOutcome outcome;
    core::Error err;
    bool ok = core::take_snapshot_if_due(disk, data_dir, note, now_s, force, &outcome, &err);
    EXPECT_EQ(ok, expect_ok) << err.text;
    last_err = err.text;
    // The test's clock is not the system's: the copy is dated as if written at `now_s`.
    if (outcome.result == core::SnapshotResult::taken) date(outcome.path, now_s);
    return outcome;
  }
  std::string last_err;
};

TEST_F(HistoryDiskTest, TheFirstSaveCopiesTheReplacedFileByteForByteUnderItsModificationTime) {
  // The explicit length carries the text past its zero byte, where a plain C string would end.
  std::string bytes("{\"content\": \"a\0b\xff\xfe\"}\n", 22);
  // The note is one nanosecond short of 09:12:01, yet the name expected says 091200, so the
  // fraction is dropped and not rounded.
  save_note(bytes, utc(2026, 12, 15, 9, 12), 999999999);
  core::SnapshotOutcome outcome = take(NOW, false);
  EXPECT_EQ(outcome.result, core::SnapshotResult::taken);
  EXPECT_EQ(outcome.path, history + "/notes-20261215-091200.json");
  EXPECT_EQ(read(outcome.path), bytes);
  EXPECT_EQ(read(note), bytes);
  EXPECT_EQ(history_names(), std::vector<std::string>{"notes-20261215-091200.json"});
}

TEST_F(HistoryDiskTest, ASequenceOfSavesKeepsAVersionEveryFiveMinutesOrWhenForced) {
  std::int64_t t = NOW;
  save_note("one", t - 10);
  EXPECT_EQ(take(t, false).result, core::SnapshotResult::taken);  // named t - 10

  save_note("two", t);
  // The first copy was dated t, so four minutes later it is too early. The forced copy below is
  // named after the note's time, 120000, but dated t + 30 seconds.
  EXPECT_EQ(take(t + 4 * MINUTE, false).result, core::SnapshotResult::not_due);
  EXPECT_EQ(take(t + 30, true).result, core::SnapshotResult::taken);  // forced within a minute

  save_note("two", t + 7 * MINUTE);  // saved again, nothing changed
  // Nothing is written when the bytes match, so the latest copy still dates from t + 30 seconds
  // and the step at t + 9 minutes can be due.
  EXPECT_EQ(take(t + 20 * MINUTE, false).result, core::SnapshotResult::same_bytes);
  EXPECT_EQ(take(t + 20 * MINUTE, true).result, core::SnapshotResult::same_bytes);

  save_note("three", t + 8 * MINUTE);
  core::SnapshotOutcome outcome = take(t + 9 * MINUTE, false);  // the latest was written 8.5 minutes ago
  EXPECT_EQ(outcome.result, core::SnapshotResult::taken);
  EXPECT_EQ(read(outcome.path), "three");
  EXPECT_EQ(history_names(), (std::vector<std::string>{"notes-20261215-115950.json", "notes-20261215-120000.json",
                                                       "notes-20261215-120800.json"}));
}

// Whether a snapshot is due is read from when the snapshots were written, their files' own times: the
// names are local time, which another time zone moves, and a snapshot dated ahead of a clock set back
// must not hold off the next one for hours.
TEST_F(HistoryDiskTest, TheLatestSnapshotIsTheOneWrittenLast) {
  using core::SnapshotResult;
  struct Case {
    const char* what;
    std::int64_t named;    // the time its name gives, from NOW
    std::int64_t written;  // its modification time, from NOW
    bool force;
    SnapshotResult expected;
  } cases[] = {
      {"named and written 4 min ago", -4 * MINUTE, -4 * MINUTE, false, SnapshotResult::not_due},
      {"named and written 6 min ago", -6 * MINUTE, -6 * MINUTE, false, SnapshotResult::taken},
      {"named after a note an hour old, written 2 min ago", -HOUR, -2 * MINUTE, false, SnapshotResult::not_due},
      {"named 10 hours ahead (another time zone), written 1 min ago", 10 * HOUR, -MINUTE, false,
       SnapshotResult::not_due},
      {"named and written 10 hours ahead (the clock set back since)", 10 * HOUR, 10 * HOUR, false,
       SnapshotResult::taken},
      {"written 1 min ago, forced", -MINUTE, -MINUTE, true, SnapshotResult::taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so that the one snapshot put in next decides alone.
    fs::remove_all(history);
    put_snapshot(core::snapshot_name(NOW + c.named, 1), "earlier", NOW + c.written);
    // The bytes differ from the snapshot's "earlier", so same_bytes cannot be the answer and only
    // the times count.
    save_note("now", NOW - 10);
    EXPECT_EQ(take(NOW, c.force).result, c.expected);
  }
}

TEST_F(HistoryDiskTest, AfterTheClockIsSetBackASnapshotComesEveryFiveMinutesAtOnce) {
  // Snapshots every 5 minutes of a morning the clock has since been taken back before: 1 to 3 hours ahead.
  for (int i = 0; i < 25; ++i) {
    // i = 0 lies 180 minutes ahead, and i = 24 lies 180 - 120 = 60 minutes ahead, so not one of
    // the 25 is in the past.
    std::int64_t t = NOW + 3 * HOUR - i * 5 * MINUTE;
    put_snapshot(core::snapshot_name(t, 1), "ahead " + std::to_string(i), t);
  }
  std::vector<core::SnapshotResult> results;
  // Minute 0 is taken because only copies from the future exist. Minutes 1 and 4 are too close to
  // it, minute 6 is taken, minute 8 comes two minutes after that, and minute 12 comes six minutes
  // after it.
  for (std::int64_t minute : {0, 1, 4, 6, 8, 12}) {
    // The text differs every time, so no result can be same_bytes.
    save_note("at minute " + std::to_string(minute), NOW + minute * MINUTE - 5);
    results.push_back(take(NOW + minute * MINUTE, false).result);
  }
  using core::SnapshotResult;
  EXPECT_EQ(results, (std::vector<SnapshotResult>{SnapshotResult::taken, SnapshotResult::not_due,
                                                  SnapshotResult::not_due, SnapshotResult::taken,
                                                  SnapshotResult::not_due, SnapshotResult::taken}));
}

/// Sets the process's umask for as long as it lives.
struct UmaskScope {
  mode_t was;
  // umask returns the mask it replaces, so one call both sets the new one and saves the old. The
  // destructor puts it back even when an ASSERT leaves the test early.
  explicit UmaskScope(mode_t mask) : was(::umask(mask)) {}
  ~UmaskScope() { ::umask(was); }
};

unsigned mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  return info.st_mode & 07777;
}

// A note only its owner may read never leaves a copy that others can read: the copy takes the note's
// permissions, in a history/ that only its owner may enter.
TEST_F(HistoryDiskTest, ACopyTakesTheNotesPermissionsInAPrivateHistory) {
  // Under this mask an ordinary new file comes out as 0644 and a directory as 0755, so the 0600
  // and 0700 expected below have to be asked for explicitly.
  UmaskScope usual(022);
  for (unsigned mode : {0600u, 0640u, 0644u}) {
    SCOPED_TRACE(mode);
    // Removed so that history/ is created anew in each round, and so that the last round's copy
    // does not make this one not due.
    fs::remove_all(history);
    save_note("note " + std::to_string(mode), NOW - HOUR);
    ASSERT_EQ(::chmod(note.c_str(), mode), 0);
    core::SnapshotOutcome outcome = take(NOW, false);
    ASSERT_EQ(outcome.result, core::SnapshotResult::taken);
    EXPECT_EQ(mode_of(outcome.path), mode);
    EXPECT_EQ(mode_of(history), 0700u);
  }
  // A history/ that is already there keeps the mode it has.
  ASSERT_EQ(::chmod(history.c_str(), 0750), 0);
  save_note("again", NOW);
  EXPECT_EQ(take(NOW + HOUR, false).result, core::SnapshotResult::taken);
  EXPECT_EQ(mode_of(history), 0750u);
}

TEST_F(HistoryDiskTest, TwoVersionsWithinOneSecondGetOrdinalsAndAnIdenticalOneIsNotCopiedAgain) {
  std::int64_t t = utc(2026, 12, 15, 9, 12);
  save_note("first", t);
  EXPECT_EQ(take(NOW, true).result, core::SnapshotResult::taken);
  // Still within second 09:12:00, so the plain name is in use and the copy gets ordinal 2.
  save_note("second", t, 400000000);
  EXPECT_EQ(take(NOW, true).path, history + "/notes-20261215-091200-2.json");
  save_note("third", t, 800000000);
  EXPECT_EQ(take(NOW, true).path, history + "/notes-20261215-091200-3.json");
  EXPECT_EQ(read(history + "/notes-20261215-091200-2.json"), "second");

  // The same second and the same bytes as an older snapshot (not the newest): nothing new.
  save_note("second", t);
  // The newest copy holds "third", so comparing with that one alone would add a fourth file. The
  // versions of the same second are compared as well, and the path returned is that of the
  // existing match.
  core::SnapshotOutcome outcome = take(NOW, true);
  EXPECT_EQ(outcome.result, core::SnapshotResult::same_bytes);
  EXPECT_EQ(outcome.path, history + "/notes-20261215-091200-2.json");
  EXPECT_EQ(history_names().size(), 3u);
}

TEST_F(HistoryDiskTest, NothingToCopyWhenTheNoteIsMissingOrNotAFile) {
  EXPECT_EQ(take(NOW, true).result, core::SnapshotResult::no_file);
  // A directory under the note's name is treated like a missing note.
  fs::create_directory(note);
  EXPECT_EQ(take(NOW, true).result, core::SnapshotResult::no_file);
  // Neither attempt had anything to copy, so the history directory was not created either.
  EXPECT_FALSE(fs::exists(history));
}

TEST_F(HistoryDiskTest, ASaveThatIsNotDueReadsNoFile) {
  put_snapshot(core::snapshot_name(NOW - MINUTE, 1), "old");
  save_note("new", NOW);
  EXPECT_EQ(take(NOW, false).result, core::SnapshotResult::not_due);
  // The verdict came from the listing and the files' times alone, so a save made too soon costs no
  // reading of the note or of old copies.
  EXPECT_EQ(disk.reads, 0);
}

TEST_F(HistoryDiskTest, AnUnreadableNewestSnapshotCountsAsDifferent) {
  std::string newest = core::snapshot_name(NOW - HOUR, 1);
  put_snapshot(newest, "same");
  // The bytes are in fact equal, so a readable snapshot would have given same_bytes. When the
  // comparison cannot be made, a second copy is kept.
  disk.unreadable = history + "/" + newest;
  save_note("same", NOW - 10);
  EXPECT_EQ(take(NOW, false).result, core::SnapshotResult::taken);
  EXPECT_EQ(history_names().size(), 2u);
}

TEST_F(HistoryDiskTest, AHistoryThatIsAFileIsReportedTheSameWayEachTimeAndLeftAlone) {
  write(history, "mine");
  save_note("note", NOW - HOUR);
  take(NOW, false, false);
  EXPECT_EQ(last_err, "Not a directory: '" + history + "'");
  save_note("changed", NOW - 10);
  // The second attempt differs in time, in bytes and in being forced, and still has to give the
  // same text.
  take(NOW + HOUR, true, false);
  EXPECT_EQ(last_err, "Not a directory: '" + history + "'");
  EXPECT_EQ(read(history), "mine");
  EXPECT_EQ(read(note), "changed");
}

TEST_F(HistoryDiskTest, AFailedWriteLeavesNothingBehindAndGivesOneReasonForEveryName) {
  for (DiskStep step : {DiskStep::create_temp, DiskStep::write_all, DiskStep::sync, DiskStep::close,
                        DiskStep::rename_new}) {
    SCOPED_TRACE(static_cast<int>(step));
    disk.fail_at = step;
    // The two times lead to two snapshot names. The message names the history directory instead of
    // the file, which is what keeps it equal for both.
    for (std::int64_t t : {NOW - HOUR, NOW - 2 * HOUR}) {  // two different snapshot names
      save_note("note", t);
      take(NOW, true, false);
      EXPECT_EQ(last_err, "No space left on device: '" + history + "'");
    }
    // No temporary file may remain, not even the half piece that FailingDisk really writes when
    // write_all fails.
    EXPECT_EQ(history_names(), std::vector<std::string>{});
    EXPECT_EQ(read(note), "note");
  }
}

TEST_F(HistoryDiskTest, EachOtherFailureNamesItsReasonAndPath) {
  save_note("note", NOW - HOUR);
  disk.fail_at = DiskStep::read_file;
  // The error stays set for the steps that follow, so their messages also begin with "Permission
  // denied".
  disk.error = core::system_error(EACCES);
  take(NOW, false, false);
  EXPECT_EQ(last_err, "Permission denied: '" + note + "'");

  disk.fail_at = DiskStep::modification_time;
  take(NOW, false, false);
  EXPECT_EQ(last_err, "Permission denied: '" + note + "'");

  disk.fail_at = DiskStep::none;
  // DiskStep has no entry for creating directories, so this refusal has a switch of its own.
  disk.refuse_dirs = true;
  take(NOW, false, false);
  EXPECT_EQ(last_err, "Permission denied: '" + history + "'");
  // The two failures further up left no history directory either: the note's bytes and time are
  // obtained before one is made.
  EXPECT_FALSE(fs::exists(history));

  fs::create_directory(history);
  disk.fail_at = DiskStep::list_dir;
  take(NOW, false, false);
  EXPECT_EQ(last_err, "Permission denied: '" + history + "'");
}

// --- retention -----------------------------------------------------------

core::SnapshotFile file_at(std::int64_t time_s, std::int64_t size = 100, int ordinal = 1) {
  // The name is built from the same time and ordinal as the fields, so the two agree. The row with
  // foreign names fills the struct by hand to break that link.
  return {core::snapshot_name(time_s, ordinal), time_s, ordinal, size};
}

/// Returns `older` after ten snapshots of the last ten minutes, so the age rules reach `older`.
std::vector<core::SnapshotFile> after_ten_recent(std::vector<core::SnapshotFile> older) {
  std::vector<core::SnapshotFile> files;
  for (int i = 1; i <= 10; ++i) files.push_back(file_at(NOW - i * MINUTE));
  files.insert(files.end(), older.begin(), older.end());
  return files;
}

TEST_F(HistoryTest, RetentionPlans) {
  std::int64_t eighth_day_morning = utc(2026, 12, 7, 9, 0);  // 8 days 3 hours before NOW
  std::int64_t eighth_day_evening = utc(2026, 12, 7, 18, 0);
  struct Case {
    const char* what;
    std::vector<core::SnapshotFile> files;
    std::vector<std::string> deleted;  // oldest first
  };
  std::vector<Case> cases = {
      {"1 hour and 6 days old are kept", after_ten_recent({file_at(NOW - HOUR), file_at(NOW - 6 * DAY)}), {}},
      {"two 8 days old on one day: the newest is kept",
       after_ten_recent({file_at(eighth_day_evening), file_at(eighth_day_morning)}),
       {core::snapshot_name(eighth_day_morning, 1)}},
      {"two in one second, 8 days old: the higher ordinal is kept",
       after_ten_recent({file_at(eighth_day_morning, 100, 2), file_at(eighth_day_morning, 100, 1)}),
       {core::snapshot_name(eighth_day_morning, 1)}},
      {"one per day 8 to 30 days old is kept",
       after_ten_recent({file_at(NOW - 8 * DAY), file_at(NOW - 9 * DAY), file_at(NOW - 30 * DAY)}),
       {}},
      {"31 days old is deleted", after_ten_recent({file_at(NOW - 31 * DAY)}), {core::snapshot_name(NOW - 31 * DAY, 1)}},
      // The first save after weeks away keeps a version named after its old time.
      {"the newest 10 are kept whatever their age",
       {file_at(NOW - 40 * DAY), file_at(NOW - 41 * DAY), file_at(eighth_day_morning, 100, 2),
        file_at(eighth_day_morning, 100, 1)},
       {}},
      {"a name that is not a snapshot's is never chosen",
       after_ten_recent({{"notes-[exec rm].json", NOW - 40 * DAY, 1, 100},
                         {"notes-20200101-000000.json.tmp-Ab12Cd", 0, 1, 100}}),
       {}},
  };

  // Snapshots over 7 days old, one a day, after the ten newest (sizeless here, so the sums come out even).
  auto daily_from_8_days = [](int count, std::int64_t size) {
    std::vector<core::SnapshotFile> files;
    for (int i = 1; i <= 10; ++i) files.push_back(file_at(NOW - i * MINUTE, 0));
    // The oldest of 15 is 8 + 14 = 22 days old, within the 30 days, and each has a day to itself,
    // so the age rules keep them all and only size is tested.
    for (int i = 0; i < count; ++i) files.push_back(file_at(NOW - (8 + i) * DAY, size));
    return files;
  };
  auto daily_name = [](int i) { return core::snapshot_name(NOW - (8 + i) * DAY, 1); };

  // 15 of 10 MiB: the 5 oldest go, leaving exactly 100 MiB.
  Case cap{"15 of 10 MiB over 7 days old: the oldest go down to 100 MiB", daily_from_8_days(15, 10 * MIB), {}};
  // Counts down because the plan lists the oldest first. 150 MiB less five times 10 MiB is the 100
  // MiB allowed.
  for (int i = 14; i >= 10; --i) cap.deleted.push_back(daily_name(i));
  cases.push_back(cap);

  // 15 of 20 MiB: the newest 10 stay though they alone are 200 MiB.
  Case big{"15 of 20 MiB: the newest 10 stay over the limit", {}, {}};
  // No recent files are added here, so the ten that are protected are those 8 to 17 days old. The
  // other five go, although 200 MiB still remain.
  for (int i = 0; i < 15; ++i) big.files.push_back(file_at(NOW - (8 + i) * DAY, 20 * MIB));
  for (int i = 14; i >= 10; --i) big.deleted.push_back(daily_name(i));
  cases.push_back(big);

  // The limit counts only what the age rules kept: 12 of 8 MiB are within it.
  Case after_age{"snapshots deleted for age do not count toward the limit", daily_from_8_days(12, 8 * MIB), {}};
  // The twelve come to 96 MiB. Counting this one would make 146 MiB and cost further files, but at
  // 40 days it is already gone when the sum is taken.
  after_age.files.push_back(file_at(NOW - 40 * DAY, 50 * MIB));
  after_age.deleted = {core::snapshot_name(NOW - 40 * DAY, 1)};
  cases.push_back(after_age);

  // Under the hard ceiling the last 7 days stay whole, whatever the soft limit says: 5,000 snapshots
  // of the last 6 days and one of 300 MB among the newest ten.
  Case week{"5,000 of the last 6 days and 300 MB among the newest ten all stay", {}, {}};
  // The spacing is 518,400 / 5,000 = 103 whole seconds, which puts the last file 514,957 seconds
  // back, just under 6 days. Together they take about 384 MiB, over the soft limit of 100 MiB and
  // well under 1 GiB.
  for (int i = 0; i < 5000; ++i)
    week.files.push_back(file_at(NOW - 60 - i * (6 * DAY / 5000), i == 3 ? 300 * 1000 * 1000 : 20 * 1024));
  cases.push_back(week);

  // Past the hard ceiling the older ones go first, then the oldest of the last 7 days.
  Case ceiling{"over 1 GiB: what is over 7 days old, then the oldest of the week, go", {}, {}};
  for (int i = 1; i <= 10; ++i) ceiling.files.push_back(file_at(NOW - i * MINUTE, 0));
  for (int i = 1; i <= 25; ++i) ceiling.files.push_back(file_at(NOW - i * HOUR, 50 * MIB));  // 1,250 MiB
  ceiling.files.push_back(file_at(NOW - 8 * DAY, MIB));
  ceiling.deleted.push_back(core::snapshot_name(NOW - 8 * DAY, 1));
  // Deleting the 8-day-old file leaves 1,250 MiB. Four more deletions would leave 1,050 MiB, still
  // over the 1,024 allowed, so a fifth is needed.
  for (int i = 25; i >= 21; --i) ceiling.deleted.push_back(core::snapshot_name(NOW - i * HOUR, 1));  // to 1,000 MiB
  cases.push_back(ceiling);

  // The newest 10 stay even when they alone pass the hard ceiling; everything else goes.
  Case huge{"the newest 10 stay whatever their size", {}, {}};
  for (int i = 1; i <= 10; ++i) huge.files.push_back(file_at(NOW - i * MINUTE, 200 * MIB));
  // One byte each: deleting them cannot bring the total under the ceiling, yet all three are
  // expected to go.
  for (int i = 1; i <= 3; ++i) huge.files.push_back(file_at(NOW - i * HOUR, 1));
  for (int i = 3; i >= 1; --i) huge.deleted.push_back(core::snapshot_name(NOW - i * HOUR, 1));
  cases.push_back(huge);

  for (const Case& c : cases) EXPECT_EQ(core::plan_pruning(c.files, NOW), c.deleted) << c.what;
}

TEST_F(HistoryDiskTest, PruningDeletesOnlyChosenSnapshotsAndNeverOtherNames) {
  std::string young = core::snapshot_name(NOW - HOUR, 1);
  std::string old = core::snapshot_name(NOW - 31 * DAY, 1);
  std::string same_day_morning = core::snapshot_name(utc(2026, 12, 7, 9, 0), 1);
  std::string same_day_evening = core::snapshot_name(utc(2026, 12, 7, 18, 0), 1);
  for (const std::string& name : {young, old, same_day_morning, same_day_evening}) put_snapshot(name, "x");
  std::vector<std::string> recent = put_ten_recent();
  std::vector<std::string> foreign = {"notes-[exec rm].json", "notes-20200101-000000.json.tmp-Ab12Cd",
                                      "notes-20200101-000000-1.json", "readme.txt"};
  for (const std::string& name : foreign) put_snapshot(name, "keep me");
  // The name parses and its date is far past 30 days, so the name alone would have it deleted.
  // Being a directory is what keeps it.
  fs::create_directory(fs::path(history) / "notes-20200101-000000.json");  // not a copy this program made

  core::PruneOutcome outcome;
  core::Error err;
  ASSERT_TRUE(core::prune_history(disk, data_dir, NOW, &outcome, &err)) << err.text;
  // Oldest first: the one 31 days old, then the morning copy of the day that also has an evening
  // one.
  EXPECT_EQ(outcome.removed, (std::vector<std::string>{old, same_day_morning}));
  EXPECT_TRUE(outcome.failed.empty());
  std::vector<std::string> left = foreign;
  left.insert(left.end(), {young, same_day_evening, "notes-20200101-000000.json"});
  left.insert(left.end(), recent.begin(), recent.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(history_names(), left);
}

TEST_F(HistoryDiskTest, PruningReadsSizesFromTheDisk) {
  // Sparse files: 12 of 10 MiB each without using the space, one a day from 8 days old.
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back(core::snapshot_name(NOW - (8 + i) * DAY, 1));
    put_snapshot(names.back(), "");
    // Resizing also moves the modification time to the present. The removals expected below follow
    // the dates in the names, so pruning does not go by that time.
    fs::resize_file(fs::path(history) / names.back(), 10 * MIB);
  }
  core::PruneOutcome outcome;
  core::Error err;
  ASSERT_TRUE(core::prune_history(disk, data_dir, NOW, &outcome, &err)) << err.text;
  // 120 MiB are over the limit by two files. The two oldest go, which leaves 100 MiB and also just
  // the ten that are protected.
  EXPECT_EQ(outcome.removed, (std::vector<std::string>{names[11], names[10]}));
  EXPECT_EQ(history_names().size(), 10u);
}

TEST_F(HistoryDiskTest, APruningFailureIsReportedAndTheRestIsStillPruned) {
  std::vector<std::string> recent = put_ten_recent();
  // Builds the expected listing in the sorted order that history_names() returns.
  auto with_recent = [&recent](std::vector<std::string> names) {
    names.insert(names.end(), recent.begin(), recent.end());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> old;
  for (int i = 0; i < 3; ++i) {
    // The three are 31, 32 and 33 days old, so all are past the age limit.
    old.push_back(core::snapshot_name(NOW - (31 + i) * DAY, 1));
    put_snapshot(old.back(), "x");
  }
  disk.unremovable = history + "/" + old[1];
  core::PruneOutcome outcome;
  core::Error err;
  EXPECT_FALSE(core::prune_history(disk, data_dir, NOW, &outcome, &err));
  EXPECT_EQ(err.text, "Operation not permitted: '" + history + "/" + old[1] + "'");
  EXPECT_EQ(outcome.failed, std::vector<std::string>{old[1]});
  // The plan runs old[2], old[1], old[0]. The refusal comes in the middle, and old[0] is still
  // removed after it.
  EXPECT_EQ(outcome.removed, (std::vector<std::string>{old[2], old[0]}));
  EXPECT_EQ(history_names(), with_recent({old[1]}));

  // A snapshot whose size cannot be read is left alone; the others are pruned.
  disk.unremovable.clear();
  disk.unstatable = history + "/" + old[1];
  // The first pass deleted this one, so it is put back to give the second pass something to
  // remove.
  put_snapshot(old[0], "x");
  EXPECT_FALSE(core::prune_history(disk, data_dir, NOW, &outcome, &err));
  EXPECT_EQ(err.text, "Permission denied: '" + history + "/" + old[1] + "'");
  // The same outcome object is used again and must hold only the second pass's result, so
  // prune_history has to clear what the first one left.
  EXPECT_EQ(outcome.removed, std::vector<std::string>{old[0]});
  EXPECT_EQ(history_names(), with_recent({old[1]}));
}

TEST_F(HistoryDiskTest, PruningWithoutAHistoryIsNothingAndAnUnlistableOneIsReported) {
  core::PruneOutcome outcome;
  core::Error err;
  // A missing history is a success with nothing to do, and pruning must not create the directory.
  EXPECT_TRUE(core::prune_history(disk, data_dir, NOW, &outcome, &err));
  EXPECT_FALSE(fs::exists(history));
  fs::create_directory(history);
  disk.fail_at = DiskStep::list_dir;
  EXPECT_FALSE(core::prune_history(disk, data_dir, NOW, &outcome, &err));
  EXPECT_EQ(err.text, "No space left on device: '" + history + "'");
}

// --- listing and reading -------------------------------------------------

TEST_F(HistoryDiskTest, ListingIsNewestFirstFromNamesAlone) {
  std::int64_t t = utc(2026, 12, 15, 9, 12);
  for (const std::string& name :
       {core::snapshot_name(t, 1), core::snapshot_name(t, 2), core::snapshot_name(t - DAY, 1),
        core::snapshot_name(t + HOUR, 1), std::string("notes-[exec rm].json"), std::string("other.txt")})
    put_snapshot(name, "x");
  std::vector<core::Snapshot> snapshots;
  core::Error err;
  ASSERT_TRUE(core::list_snapshots(disk, data_dir, &snapshots, &err)) << err.text;
  std::vector<std::string> names;
  for (const core::Snapshot& s : snapshots) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{core::snapshot_name(t + HOUR, 1), core::snapshot_name(t, 2),
                                             core::snapshot_name(t, 1), core::snapshot_name(t - DAY, 1)}));
  // Index 1 is the second copy of that second: at equal times the higher ordinal counts as newer.
  EXPECT_EQ(snapshots[1].time_s, t);
  EXPECT_EQ(snapshots[1].ordinal, 2);
  // The helpers write files without going through this disk, so zero means that listing opened
  // none of them.
  EXPECT_EQ(disk.reads, 0);
}

TEST_F(HistoryDiskTest, ListingWithoutAHistoryIsEmptyAndABrokenOneIsReported) {
  // Starts with one entry, so the empty list expected below shows that old contents are cleared
  // even when there is no history.
  std::vector<core::Snapshot> snapshots = {core::Snapshot{}};
  core::Error err;
  EXPECT_TRUE(core::list_snapshots(disk, data_dir, &snapshots, &err));
  EXPECT_TRUE(snapshots.empty());
  write(history, "a file");
  EXPECT_FALSE(core::list_snapshots(disk, data_dir, &snapshots, &err));
  EXPECT_EQ(err.text, "Not a directory: '" + history + "'");
}

TEST_F(HistoryDiskTest, ReadingASnapshotTakesOnlySnapshotNames) {
  std::string name = core::snapshot_name(NOW, 1);
  put_snapshot(name, std::string("bytes\0kept", 10));
  write(dir / core::NOTE_FILE_NAME, "the note");
  std::string bytes;
  core::Error err;
  ASSERT_TRUE(core::read_snapshot(disk, data_dir, name, &bytes, &err)) << err.text;
  EXPECT_EQ(bytes, std::string("bytes\0kept", 10));

  // Appended to history/, the first of these would reach the note written just above. Names are
  // checked before a path is used.
  for (const char* bad : {"../notes.json", "notes-[exec rm].json", "/etc/passwd", ""}) {
    EXPECT_FALSE(core::read_snapshot(disk, data_dir, bad, &bytes, &err)) << bad;
    EXPECT_EQ(err.text, "Not the name of an earlier version: '" + std::string(bad) + "'");
  }
  // Only the valid name led to a read; the refused ones were turned away before the disk was
  // asked.
  EXPECT_EQ(disk.reads, 1);

  // Well formed but absent, so it passes the name check and the disk gives the reason.
  std::string gone = core::snapshot_name(NOW - DAY, 1);
  EXPECT_FALSE(core::read_snapshot(disk, data_dir, gone, &bytes, &err));
  EXPECT_EQ(err.text, "No such file or directory: '" + history + "/" + gone + "'");
}

// --- labels and first words ----------------------------------------------

TEST_F(HistoryTest, RowLabels) {
  std::int64_t now = utc(2026, 12, 15, 14, 30);  // a Tuesday
  // The calendar day decides first: 20:00 is "Today" even at 14:30, and 00:00 is not yet
  // "Yesterday". Other past times get a weekday while less than 7 days old, then the year. The two
  // rows of 8 December lie a minute to either side of that limit. A later day gets the full date.
  struct Case {
    std::int64_t at;
    const char* label;
  } cases[] = {
      {utc(2026, 12, 15, 14, 5), "Today 14:05"},
      {utc(2026, 12, 15, 0, 0), "Today 00:00"},
      {utc(2026, 12, 15, 20, 0), "Today 20:00"},  // later today: the clock moved
      {utc(2026, 12, 14, 9, 12), "Yesterday 09:12"},
      {utc(2026, 12, 14, 23, 59), "Yesterday 23:59"},
      {utc(2026, 12, 13, 18, 40), "Sun 13 Dec 18:40"},
      {utc(2026, 12, 8, 14, 31), "Tue 8 Dec 14:31"},    // 6 days 23:59 ago
      {utc(2026, 12, 8, 14, 29), "8 Dec 2026 14:29"},   // just over 7 days
      {utc(2026, 11, 12, 8, 0), "12 Nov 2026 08:00"},
      {utc(2025, 1, 3, 7, 5), "3 Jan 2025 07:05"},
      {utc(2026, 12, 16, 9, 0), "16 Dec 2026 09:00"},  // tomorrow
  };
  for (const Case& c : cases) EXPECT_EQ(core::snapshot_label(c.at, now), c.label) << c.label;
  // Only 20 minutes apart, but across midnight and the end of a year, so "Yesterday" has to be
  // found by date and not by hours gone by.
  EXPECT_EQ(core::snapshot_label(utc(2026, 12, 31, 23, 50), utc(2027, 1, 1, 0, 10)), "Yesterday 23:50");
}

TEST_F(HistoryTest, FirstWords) {
  struct Case {
    const char* what;
    std::string content;
    // The limit is in characters and includes the ellipsis: 50 x at a limit of 40 give 39 and the
    // ellipsis, and six two-byte letters at a limit of 4 give three and the ellipsis.
    size_t max_chars;
    std::string expected;
  } cases[] = {
      {"empty", "", 40, ""},
      {"blank lines only", "\n  \t\n\r\n", 40, ""},
      {"first non-blank line", "\n\n  \t\nHello   world\nsecond", 40, "Hello world"},
      {"whitespace collapsed", "  leading\tand \r trailing  ", 40, "leading and trailing"},
      {"CRLF line end", "Title\r\nBody", 40, "Title"},
      {"exactly the limit", std::string(40, 'a'), 40, std::string(40, 'a')},
      {"cut at a word", "The quick brown fox jumps over the lazy dog again and again", 40,
       "The quick brown fox jumps over the lazy\u2026"},
      {"cut right after a word", "abcd efgh ijkl", 10, "abcd efgh\u2026"},
      {"one long word", std::string(50, 'x'), 40, std::string(39, 'x') + "\u2026"},
      {"multi-byte characters counted once", "Grüße aus Köln und überall", 12, "Grüße aus\u2026"},
      {"never half a sequence", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 4, "\u00e9\u00e9\u00e9\u2026"},
      {"four-byte characters", "\U0001F600\U0001F600\U0001F600", 2, "\U0001F600\u2026"},
      {"no room", "abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(core::first_words(c.content, c.max_chars), c.expected) << c.what;
}

TEST_F(HistoryTest, FirstWordsStaysWithinTheLimitAtEveryLength) {
  // The two spaces before "aufstehen" are intended: they make the collapsing of whitespace part of
  // what is tested.
  const std::string line = "Käse und \U0001F600 Brötchen für alle, die früh  aufstehen: Ärger überall";
  // The collapsed line has 63 characters, so the range covers every cut as well as limits with
  // nothing to cut.
  for (size_t max = 1; max <= 70; ++max) {
    std::string words = core::first_words(line, max);
    size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx. Skipping them counts characters: ä is C3 A4
    // and adds one.
    for (char c : words) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(chars, max) << max;
    std::string ellipsis = "\u2026";
    std::string kept = words;
    // The ellipsis takes three bytes. The size is checked first because the unsigned subtraction
    // would wrap around for a shorter text.
    if (kept.size() >= ellipsis.size() && kept.compare(kept.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
      kept.resize(kept.size() - ellipsis.size());
    std::string collapsed = "Käse und \U0001F600 Brötchen für alle, die früh aufstehen: Ärger überall";
    // What is left after removing the ellipsis has to be a prefix of the collapsed line, so no
    // word is changed or skipped.
    EXPECT_EQ(collapsed.compare(0, kept.size(), kept), 0) << max;
    // The kept text ends where a character ends.
    EXPECT_TRUE(kept.size() == collapsed.size() || (static_cast<unsigned char>(collapsed[kept.size()]) & 0xC0) != 0x80)
        << max;
  }
}

}  // namespace
