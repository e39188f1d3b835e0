// One running program per data directory. The owner holds a lock the kernel
// drops when the process dies (so a crash never leaves the directory claimed),
// and listens on a private Unix socket where a second start asks it to come to
// the front instead of opening the same note twice. Linux/POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data_files.h"  // INSTANCE_LOCK_NAME, the lock file inside the data directory
#include "core/file_handle.h"

namespace core {

/// The only request a second start may send, byte for byte.
inline constexpr const char* RAISE_REQUEST = "raise\n";

/// The owner's answer to a raise request.
inline constexpr const char* RAISE_REPLY = "ok\n";

/// How long a connection may stay open without completing its request.
inline constexpr std::int64_t REQUEST_DEADLINE_MS = 2000;

/// How many connections the owner keeps open at once; newer ones are closed at once.
inline constexpr std::size_t MAX_CONNECTIONS = 16;

/// Which file a path names: the same path may name another file once it is replaced.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

/// An exclusive flock() on the data directory's lock file; closing the descriptor releases it.
/// Thread: the UI thread.
class InstanceLock {
 public:
  /// Holds nothing.
  InstanceLock() = default;
  /// Takes ownership of a descriptor that already holds the lock.
  explicit InstanceLock(FileHandle locked);
  /// Moves the lock; `other` holds nothing afterwards.
  InstanceLock(InstanceLock&& other) noexcept;
  /// Releases the lock held here and takes over `other`'s.
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// True while this object holds the lock.
  bool held() const { return fd_.is_open(); }
  /// Releases the lock now.
  void release();
  /// The locked file.
  FileId file() const { return file_; }

 private:
  FileHandle fd_;  // closing it, here or in the destructor, releases the lock
  FileId file_;
};

/// How an attempt to lock a data directory ended. (An enum, not bool + Error: the caller goes four
/// different ways, and only two of them are failures.)
enum class LockOutcome {
  acquired,     // this process owns the directory
  held,         // another process owns it
  unprotected,  // the lock file cannot be made here (read-only or no write permission) or is no regular file
  failed,       // anything else; `err` says what
};

/// Takes the lock in `data_dir` without waiting; `err` is set for unprotected and failed. Whatever
/// stands at the lock file's path, opening it never waits (a FIFO there would block for ever), and
/// anything but a regular file leaves the directory unprotected.
LockOutcome lock_data_dir(const std::string& data_dir, InstanceLock* lock, std::string* err);

/// The places the raise socket of `data_dir` may live, best first: "pennywren-<hash>.sock" in
/// `runtime_dir` ($XDG_RUNTIME_DIR, passed in; null, empty or relative means unset) when that
/// directory is ours, not a link and closed to others; then "pennywren.sock" in the data directory
/// when that is ours and not a link. A path too long for a socket is left out. False with `err`
/// (each refused place's reason, joined by "; ") when no place is left.
bool instance_socket_paths(const std::string& data_dir, const char* runtime_dir, std::vector<std::string>* paths,
                           std::string* err);

/// Keeps one of the raise channel's descriptors on the program's event loop, and owns it:
/// destroying it takes the descriptor off the loop first, then closes it. Thread: the UI thread.
class DescriptorWatch {
 public:
  virtual ~DescriptorWatch() = default;
};

/// Makes the watch for `fd`, which takes ownership of it; the watch calls the server's
/// handle_readable(fd, ...) whenever `fd` can be read.
using WatchDescriptor = std::function<std::unique_ptr<DescriptorWatch>(int fd)>;

/// The owner's end of the raise channel: a listening socket and its open connections,
/// all non-blocking, driven by the program's event loop. Nothing received is interpreted
/// beyond comparing it with RAISE_REQUEST.
///
/// The server owns its descriptors until watch_with() hands them to watches; from then on it
/// closes one (a connection that ends, the listener when the server goes) only by destroying
/// its watch, which may happen inside that watch's own call to handle_readable().
/// Thread: the UI thread (the event loop's).
class InstanceServer {
 public:
  /// Listens at `socket_path` (mode 0600 from the moment it exists, whatever the umask, which it
  /// never touches), replacing a dead socket of ours left there; anything else in the way is left
  /// alone and reported. Null with `err` on failure. (Null rather than bool: the server is the result,
  /// and an owner without one still runs.)
  static std::unique_ptr<InstanceServer> start(const std::string& socket_path, std::string* err);
  /// Closes every descriptor and removes the socket file if it is still the one bound here.
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  /// Hands the listener and every connection, now and as each is accepted, to a watch made by
  /// `watch`; see the class comment.
  void watch_with(WatchDescriptor watch);
  /// The listening descriptor.
  int listen_fd() const { return listen_fd_; }
  /// Every descriptor the event loop should watch for reading: the listener first, then the connections.
  std::vector<int> fds() const;
  /// Handles one readable descriptor from fds() after dropping connections older than the
  /// deadline at `now_ms`; returns how many raise requests it completed (0 or more).
  int handle_readable(int fd, std::int64_t now_ms);
  /// Closes connections opened more than REQUEST_DEADLINE_MS before `now_ms`.
  void drop_stale(std::int64_t now_ms);
  /// The earliest time at which drop_stale() would close something; -1 when nothing is open.
  std::int64_t next_deadline_ms() const;
  /// How many connections are open.
  std::size_t connection_count() const { return connections_.size(); }
  /// Where the socket lives.
  const std::string& path() const { return path_; }
  /// True while path() still names the socket bound here (one lstat).
  bool still_in_place() const;

 private:
  /// One accepted connection and the part of the request it has sent.
  struct Connection {
    // A bare descriptor, like listen_fd_: its owner changes from the server to its watch when the
    // descriptors are handed over, which a FileHandle cannot say; close_connection() closes it once.
    int fd;
    std::unique_ptr<DescriptorWatch> watch;  // owns `fd` once the descriptors are handed over
    std::int64_t opened_ms;
    std::size_t received;  // bytes of RAISE_REQUEST matched so far
  };

  InstanceServer() = default;
  int accept_pending(std::int64_t now_ms);
  int read_request(std::size_t index);
  void close_connection(std::size_t index);

  std::string path_;
  int listen_fd_ = -1;  // bare for the reason Connection::fd is
  std::unique_ptr<DescriptorWatch> listen_watch_;  // owns listen_fd_ once the descriptors are handed over
  WatchDescriptor watch_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::vector<Connection> connections_;
};

/// Asks the owner listening at `socket_path` to come to the front: connects, sends RAISE_REQUEST
/// and waits for RAISE_REPLY, never longer than `timeout_ms` in total. False with `err` on refusal,
/// timeout or any other reply.
bool request_raise(const std::string& socket_path, int timeout_ms, std::string* err);

/// Asks at each of `socket_paths` in turn (see instance_socket_paths) and goes on to the next only
/// while nothing can be reached at a path at all; `err` then names the first path's failure.
bool request_raise(const std::vector<std::string>& socket_paths, int timeout_ms, std::string* err);

/// How a start-up claim on a data directory ended. (An enum with a reason, like LockOutcome: each
/// ending leads start-up its own way.)
enum class ClaimOutcome {
  owner,            // this process owns the directory; `server` is its raise channel when it could be opened
  another_running,  // another process owns it; ask it to come to the front with request_raise(socket_path)
  unprotected,      // no lock is possible here; run without single-instance protection
  failed,           // the lock could not be taken for another reason
};

/// What claim_instance() found. Thread: the UI thread, like everything in this file.
struct InstanceClaim {
  /// How the claim ended.
  ClaimOutcome outcome = ClaimOutcome::failed;
  /// Held when the outcome is owner.
  InstanceLock lock;
  /// The owner's raise channel; null when it could not be opened (`reason` says why).
  std::unique_ptr<InstanceServer> server;
  /// Where the raise socket may live (see instance_socket_paths); empty when nowhere.
  std::vector<std::string> socket_paths;
  /// The owner's socket when it has a server, else the first of socket_paths; empty when none.
  std::string socket_path;
  /// Why the claim is unprotected or failed, or why the socket path or server is missing.
  std::string reason;
  /// The claimed directory, as passed to claim_instance().
  std::string data_dir;
  /// What stood in place of the owner's lock file when it could not be taken again (that file, or
  /// the directory while it had none), once that was reported.
  FileId reported_lock;
  /// The data directory as last seen without a lock file, if it was.
  FileId lockless_dir;
};

/// Locks `data_dir` and, when that succeeds, opens the raise channel at the first of its socket
/// paths that takes it; `runtime_dir` is $XDG_RUNTIME_DIR as the caller read it (null when unset).
InstanceClaim claim_instance(const std::string& data_dir, const char* runtime_dir);

/// How a look at an owner's claim ended. (An enum with a reason, like LockOutcome: the caller acts on
/// each ending differently, and "unchanged" is neither success nor failure.)
enum class RenewOutcome {
  unchanged,  // the lock is in place, or there is nothing to take yet
  renewed,    // the replaced lock file was locked, and the raise channel is open again if it had to be
  held,       // the lock file that replaced ours is locked by another process; `reason` names it
  failed,     // the lock or a new raise channel could not be had; `reason` says why
};

/// What renew_claim() did.
struct Renewal {
  /// How it ended.
  RenewOutcome outcome = RenewOutcome::unchanged;
  /// The claim's server is another object now (or none): its descriptors need watching anew.
  bool server_replaced = false;
  /// Why the outcome is held or failed.
  std::string reason;
};

/// Checks that the owner's lock file is still the file at its path (a stat), as a data directory
/// deleted and restored from a backup leaves it not. A replaced lock file is locked again, and the
/// raise channel is opened again with it unless its socket is still in place. A lock file that
/// cannot be taken is tried again at every look but reported once; a missing data directory is waited for, and
/// one without a lock file is given one only if it is still without at the next look (a directory
/// being deleted must not get a new file).
Renewal renew_claim(InstanceClaim& claim);

}  // namespace core
