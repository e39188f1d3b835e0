#include "core/history.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string_view>
#include <utility>

#include "core/data_dir.h"
#include "core/data_files.h"
#include "core/kept_copy.h"

namespace core {

namespace {

constexpr std::string_view NAME_PREFIX = SNAPSHOT_PREFIX;
constexpr std::string_view NAME_SUFFIX = NOTE_FILE_EXTENSION;
constexpr std::string_view ELLIPSIS = "\u2026";
constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool local_time(std::int64_t time_s, std::tm* out) {
  std::time_t t = static_cast<std::time_t>(time_s);
  return localtime_r(&t, out) != nullptr;
}

// A count of days that grows by one per local calendar day, for comparing dates.
std::int64_t day_number(const std::tm& tm) {
  using namespace std::chrono;
  year_month_day date{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                      day{static_cast<unsigned>(tm.tm_mday)}};
  return sys_days{date}.time_since_epoch().count();
}

std::string two_digits(int n) {
  char out[3] = {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10), 0};
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` ASCII digits at `at`; false if any is not a digit.
bool read_digits(std::string_view text, size_t at, size_t count, int* value) {
  if (at + count > text.size()) return false;
  int n = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return false;
    n = n * 10 + (text[i] - '0');
  }
  *value = n;
  return true;
}

// keep_copy names the file it failed on; the caller reports failures by
// cause, so the varying snapshot name is replaced with history/ itself.
Error reason_only(const Error& err, const std::string& path) {
  std::string suffix = with_path("", path);
  if (err.text.ends_with(suffix)) return Error{err.code, err.text.substr(0, err.text.size() - suffix.size())};
  return err;
}

std::int64_t floor_seconds(std::int64_t ns) {
  std::int64_t s = ns / 1000000000;
  if (ns % 1000000000 < 0) --s;
  return s;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Describes one snapshot from the disk in `file`: its size and its own modification time. What is not a
// regular file is not a copy this program made, and one gone since the listing (another copy of the
// program pruning) is no fault: both leave `file` empty. False with `err` when it cannot be described.
bool describe_snapshot(Disk& disk, const std::string& dir, const Snapshot& snapshot,
                       std::optional<SnapshotFile>* file, Error* err) {
  file->reset();
  std::string path = join_path(dir, snapshot.name);
  FileInfo info;
  Error reason;
  if (!disk.stat(path, &info, &reason)) {
    if (disk.kind(path) == FileKind::missing) return true;
    *err = with_path(reason, path);
    return false;
  }
  if (info.kind == FileKind::file)
    *file = SnapshotFile{snapshot.name, snapshot.time_s, snapshot.ordinal, info.size, info.modified_ns};
  return true;
}

// True if `a` was written after `b`; the same moment goes by the name.
bool written_later(const SnapshotFile& a, const SnapshotFile& b) {
  if (a.modified_ns != b.modified_ns) return a.modified_ns > b.modified_ns;
  return newer_snapshot(Snapshot{a.name, a.time_s, a.ordinal}, Snapshot{b.name, b.time_s, b.ordinal});
}

}  // namespace

std::string history_dir(const std::string& data_dir) { return join_path(data_dir, HISTORY_DIR_NAME); }

std::string snapshot_name(std::int64_t time_s, int ordinal) {
  std::tm tm{};
  local_time(time_s, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string name = std::string(NAME_PREFIX) + stamp;
  if (ordinal > 1) name += "-" + std::to_string(ordinal);
  return name + std::string(NAME_SUFFIX);
}

bool parse_snapshot_name(const std::string& name, Snapshot* out) {
  // notes-YYYYMMDD-HHMMSS[-N].json, nothing more and nothing less.
  std::string_view text = name;
  if (text.size() < NAME_PREFIX.size() + 15 + NAME_SUFFIX.size()) return false;
  if (text.substr(0, NAME_PREFIX.size()) != NAME_PREFIX) return false;
  if (text.substr(text.size() - NAME_SUFFIX.size()) != NAME_SUFFIX) return false;
  std::string_view body = text.substr(NAME_PREFIX.size(), text.size() - NAME_PREFIX.size() - NAME_SUFFIX.size());
  int year, month, day, hour, minute, second;
  if (!read_digits(body, 0, 4, &year) || !read_digits(body, 4, 2, &month) || !read_digits(body, 6, 2, &day) ||
      body[8] != '-' || !read_digits(body, 9, 2, &hour) || !read_digits(body, 11, 2, &minute) ||
      !read_digits(body, 13, 2, &second))
    return false;
  int ordinal = 1;
  std::string_view rest = body.substr(15);
  if (!rest.empty()) {
    // "-N" with N from 2 up, written without leading zeros so each ordinal has one name.
    std::string_view digits = rest.substr(1);
    if (rest[0] != '-' || digits.empty() || digits.size() > 9 || digits[0] == '0') return false;
    if (!read_digits(digits, 0, digits.size(), &ordinal) || ordinal < 2) return false;
  }
  std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                      std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (out != nullptr) {
    out->name = name;
    out->time_s = static_cast<std::int64_t>(t);
    out->ordinal = ordinal;
  }
  return true;
}

bool newer_snapshot(const Snapshot& a, const Snapshot& b) {
  if (a.time_s != b.time_s) return a.time_s > b.time_s;
  if (a.ordinal != b.ordinal) return a.ordinal > b.ordinal;
  return a.name > b.name;
}

std::optional<std::int64_t> last_snapshot_time(const std::vector<std::int64_t>& written_s, std::int64_t now_s) {
  std::optional<std::int64_t> last;
  for (std::int64_t t : written_s)
    if (t <= now_s && (!last || t > *last)) last = t;
  return last;
}

bool snapshot_due(const std::vector<std::int64_t>& written_s, std::int64_t now_s, bool force) {
  if (force) return true;
  std::optional<std::int64_t> last = last_snapshot_time(written_s, now_s);
  return !last || now_s - *last > SNAPSHOT_INTERVAL_S;
}

SnapshotResult decide_snapshot(const SnapshotFacts& facts, std::int64_t now_s, bool force) {
  if (!facts.note_is_file) return SnapshotResult::no_file;
  if (!snapshot_due(facts.written_s, now_s, force)) return SnapshotResult::not_due;
  if (facts.same_as_newest) return SnapshotResult::same_bytes;
  return SnapshotResult::taken;
}

bool take_snapshot_if_due(Disk& disk, const std::string& data_dir, const std::string& note_path,
                          std::int64_t now_s, bool force, SnapshotOutcome* out, Error* err) {
  *out = SnapshotOutcome{};
  SnapshotFacts facts;
  facts.note_is_file = disk.kind(note_path) == FileKind::file;
  if (!facts.note_is_file) return true;

  std::string dir = history_dir(data_dir);
  FileKind dir_kind = disk.kind(dir);
  if (dir_kind != FileKind::missing && dir_kind != FileKind::directory) {
    *err = with_path(system_error(ENOTDIR), dir);
    return false;
  }
  std::vector<Snapshot> listed;
  if (dir_kind == FileKind::directory && !list_snapshots(disk, data_dir, &listed, err)) return false;
  // Newest name first: in the common save (not due) the first snapshot looked at was written within the
  // interval, and no other is looked at nor any file read. A snapshot that cannot be described does not
  // count: at worst one copy too many is kept.
  std::vector<SnapshotFile> existing;
  Error ignored;
  for (const Snapshot& snapshot : listed) {
    std::optional<SnapshotFile> file;
    if (!describe_snapshot(disk, dir, snapshot, &file, &ignored) || !file) continue;
    existing.push_back(*file);
    std::int64_t written_s = floor_seconds(file->modified_ns);
    facts.written_s.push_back(written_s);
    if (!snapshot_due({written_s}, now_s, force)) {
      out->result = SnapshotResult::not_due;
      return true;
    }
  }
  // Here a snapshot is due: forced, or none was written within the interval.

  Error reason;
  std::string bytes;
  if (!disk.read_file(note_path, &bytes, &reason)) {
    *err = with_path(reason, note_path);
    return false;
  }
  // A snapshot that cannot be read counts as different: the worst outcome is
  // one copy too many, where failing would stop history for good.
  auto same_as = [&](const std::string& path) {
    std::string other;
    return disk.read_file(path, &other, &ignored) && other == bytes;
  };
  // "In a row" follows the order the snapshots were written in, which the names need not show.
  std::string latest_path;
  if (!existing.empty()) {
    latest_path = join_path(dir, std::min_element(existing.begin(), existing.end(), written_later)->name);
    facts.same_as_newest = same_as(latest_path);
  }
  if (decide_snapshot(facts, now_s, force) == SnapshotResult::same_bytes) {
    out->result = SnapshotResult::same_bytes;
    out->path = latest_path;
    return true;
  }

  std::int64_t modified_ns = 0;
  if (!disk.modification_time(note_path, &modified_ns, &reason)) {
    *err = with_path(reason, note_path);
    return false;
  }
  std::int64_t time_s = floor_seconds(modified_ns);
  // A time whose year cannot be written in four digits would give a name that
  // is never listed nor pruned; the moment of the save stands in for it.
  if (!parse_snapshot_name(snapshot_name(time_s, 1), nullptr)) time_s = now_s;

  if (dir_kind == FileKind::missing && !make_private_dirs(disk, dir, &reason)) {
    *err = with_path(reason, dir);
    return false;
  }
  std::set<std::string> taken_names;
  for (const SnapshotFile& file : existing) taken_names.insert(file.name);
  int first_free = 1;
  for (;; ++first_free) {
    std::string name = snapshot_name(time_s, first_free);
    if (taken_names.count(name) == 0) break;
    std::string path = join_path(dir, name);
    if (same_as(path)) {
      out->result = SnapshotResult::same_bytes;
      out->path = path;
      return true;
    }
  }
  // The copy is made as the program's other copies are: never over a file, and with the permissions of the
  // note it copies, so a note only its owner may read never yields a copy that others can.
  auto name_for = [time_s, first_free](int ordinal) { return snapshot_name(time_s, first_free + ordinal - 1); };
  std::string path;
  if (!keep_copy(disk, dir, name_for, bytes, note_path, &path, &reason)) {
    *err = with_path(reason_only(reason, join_path(dir, name_for(1))), dir);
    return false;
  }
  out->result = SnapshotResult::taken;
  out->path = path;
  return true;
}

std::vector<std::string> plan_pruning(const std::vector<SnapshotFile>& files, std::int64_t now_s) {
  struct Entry {
    Snapshot snapshot;
    std::int64_t size;
    bool keep;
  };
  std::vector<Entry> entries;
  for (const SnapshotFile& file : files) {
    if (!parse_snapshot_name(file.name, nullptr)) continue;
    entries.push_back({Snapshot{file.name, file.time_s, file.ordinal}, std::max<std::int64_t>(file.size, 0), true});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return newer_snapshot(a.snapshot, b.snapshot); });
  auto young = [now_s](const Entry& entry) { return now_s - entry.snapshot.time_s < KEEP_ALL_S; };

  // Newest first, so the first older snapshot seen on a day is that day's newest.
  // A snapshot is named after the replaced file's time, so the first save after
  // a month away makes one that is already a month old; the newest few are
  // therefore never judged by age, or that version would go the moment it was kept.
  std::set<std::int64_t> days_kept;
  for (size_t i = KEEP_NEWEST; i < entries.size(); ++i) {
    Entry& entry = entries[i];
    if (young(entry)) continue;
    std::int64_t age = now_s - entry.snapshot.time_s;
    std::tm tm{};
    entry.keep = age <= KEEP_DAILY_S && local_time(entry.snapshot.time_s, &tm) &&
                 days_kept.insert(day_number(tm)).second;
  }

  std::int64_t total = 0;
  for (const Entry& entry : entries)
    if (entry.keep) total += entry.size;
  // Oldest first: while over the soft limit, the daily ones go; while over the hard ceiling, any but the
  // newest few. One large recent snapshot thus never costs the last week's history.
  auto trim = [&](std::int64_t limit, bool young_too) {
    for (size_t i = entries.size(); i > KEEP_NEWEST && total > limit; --i) {
      Entry& entry = entries[i - 1];
      if (!entry.keep || (!young_too && young(entry))) continue;
      entry.keep = false;
      total -= entry.size;
    }
  };
  trim(HISTORY_MAX_BYTES, /*young_too=*/false);
  trim(HISTORY_HARD_MAX_BYTES, /*young_too=*/true);

  std::vector<std::string> doomed;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (!it->keep) doomed.push_back(it->snapshot.name);
  return doomed;
}

bool prune_history(Disk& disk, const std::string& data_dir, std::int64_t now_s, PruneOutcome* out, Error* err) {
  *out = PruneOutcome{};
  std::string dir = history_dir(data_dir);
  if (disk.kind(dir) == FileKind::missing) return true;
  std::vector<std::string> names;
  Error reason;
  if (!disk.list_dir(dir, &names, &reason)) {
    *err = with_path(reason, dir);
    return false;
  }
  std::optional<Error> first_error;
  std::vector<SnapshotFile> files;
  for (const std::string& name : names) {
    Snapshot snapshot;
    std::optional<SnapshotFile> file;
    Error unreadable;
    if (!parse_snapshot_name(name, &snapshot)) continue;
    if (!describe_snapshot(disk, dir, snapshot, &file, &unreadable)) {
      if (!first_error) first_error = unreadable;
    } else if (file) {
      files.push_back(*file);
    }
  }
  for (const std::string& name : plan_pruning(files, now_s)) {
    std::string path = join_path(dir, name);
    if (disk.remove(path, &reason)) {
      out->removed.push_back(name);
    } else {
      out->failed.push_back(name);
      if (!first_error) first_error = with_path(reason, path);
    }
  }
  if (!first_error) return true;
  *err = *first_error;
  return false;
}

bool list_snapshots(Disk& disk, const std::string& data_dir, std::vector<Snapshot>* snapshots, Error* err) {
  snapshots->clear();
  std::string dir = history_dir(data_dir);
  if (disk.kind(dir) == FileKind::missing) return true;
  std::vector<std::string> names;
  Error reason;
  if (!disk.list_dir(dir, &names, &reason)) {
    *err = with_path(reason, dir);
    return false;
  }
  for (const std::string& name : names) {
    Snapshot snapshot;
    if (parse_snapshot_name(name, &snapshot)) snapshots->push_back(std::move(snapshot));
  }
  std::sort(snapshots->begin(), snapshots->end(), newer_snapshot);
  return true;
}

bool read_snapshot(Disk& disk, const std::string& data_dir, const std::string& name, std::string* bytes,
                   Error* err) {
  // The name comes back from the window; only a snapshot name may reach the disk.
  if (!parse_snapshot_name(name, nullptr)) {
    *err = with_path(Error{BAD_NAME, "Not the name of an earlier version"}, name);
    return false;
  }
  std::string path = join_path(history_dir(data_dir), name);
  Error reason;
  if (!disk.read_file(path, bytes, &reason)) {
    *err = with_path(reason, path);
    return false;
  }
  return true;
}

std::string snapshot_label(std::int64_t snapshot_s, std::int64_t now_s) {
  std::tm then{};
  std::tm now{};
  if (!local_time(snapshot_s, &then) || !local_time(now_s, &now)) return "";
  std::string clock = two_digits(then.tm_hour) + ":" + two_digits(then.tm_min);
  std::string day_month = std::to_string(then.tm_mday) + " " + MONTHS[then.tm_mon];
  std::int64_t days_ago = day_number(now) - day_number(then);
  if (days_ago == 0) return "Today " + clock;
  if (days_ago == 1) return "Yesterday " + clock;
  // Within a week the weekday reads faster than the year; a future time (a
  // clock set back) always gets the full date.
  if (days_ago > 1 && now_s - snapshot_s < KEEP_ALL_S)
    return std::string(WEEKDAYS[then.tm_wday]) + " " + day_month + " " + clock;
  return day_month + " " + std::to_string(then.tm_year + 1900) + " " + clock;
}

std::string first_words(const std::string& content, std::size_t max_chars) {
  std::string line;
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    line.clear();
    for (size_t i = start; i < end; ++i) {
      if (!is_space(content[i])) {
        line += content[i];
      } else if (!line.empty() && line.back() != ' ') {
        line += ' ';
      }
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) break;
    start = end + 1;
  }

  size_t chars = 0;
  for (char c : line)
    if (!is_continuation(c)) ++chars;
  if (chars <= max_chars) return line;
  if (max_chars == 0) return "";

  // Room for max_chars - 1 characters and the ellipsis; `cut` is the byte
  // where the first character past that room starts, never inside a sequence.
  size_t room = max_chars - 1;
  size_t cut = 0;
  for (size_t seen = 0; cut < line.size(); ++cut) {
    if (is_continuation(line[cut])) continue;
    if (seen == room) break;
    ++seen;
  }
  size_t keep = cut;
  if (line[cut] != ' ') {
    size_t space = line.rfind(' ', cut == 0 ? 0 : cut - 1);
    if (space != std::string::npos && space > 0) keep = space;
  }
  while (keep > 0 && line[keep - 1] == ' ') --keep;
  return line.substr(0, keep) + std::string(ELLIPSIS);
}

}  // namespace core
