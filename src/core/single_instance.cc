#include "core/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/disk.h"

namespace core {

namespace {

constexpr std::size_t REQUEST_SIZE = 6;  // strlen(RAISE_REQUEST)
constexpr std::size_t REPLY_SIZE = 3;    // strlen(RAISE_REPLY)
// Accepting is bounded per call so a flood of connections cannot hold the event loop.
constexpr int MAX_ACCEPTS_PER_CALL = 64;

std::string errno_text(int code) { return std::strerror(code); }

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

std::uint64_t fnv1a64(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string hex64(std::uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[i] = digits[value & 0xf];
  return out;
}

// One spelling per directory, so "dir" and "dir/" and "./dir" share a socket.
std::string canonical_dir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::path absolute = fs::absolute(dir, code);
  if (code) absolute = dir;
  fs::path canonical = fs::weakly_canonical(absolute, code);
  std::string out = (code ? absolute.lexically_normal() : canonical).string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The socket's directory decides who can reach the socket, so it must be ours
// and, when shared by other programs of ours, closed to everyone else.
bool check_private_dir(const std::string& dir, bool closed_to_others, std::string* err) {
  struct stat info;
  if (::lstat(dir.c_str(), &info) != 0) {
    *err = with_path(errno_text(errno), dir);
    return false;
  }
  const char* problem = nullptr;
  if (S_ISLNK(info.st_mode)) {
    problem = "Is a symbolic link, not a directory";
  } else if (!S_ISDIR(info.st_mode)) {
    problem = "Is not a directory";
  } else if (info.st_uid != ::geteuid()) {
    problem = "Belongs to another user";
  } else if (closed_to_others && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = "Can be written by other users";
  }
  if (problem == nullptr) return true;
  *err = with_path(problem, dir);
  return false;
}

bool fill_address(const std::string& path, sockaddr_un* address, std::string* err) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) {
    *err = with_path("Socket path is too long (" + std::to_string(path.size()) + " bytes, at most " +
                         std::to_string(sizeof address->sun_path - 1) + ")",
                     path);
    return false;
  }
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// Linux gives the socket file the mode of the socket itself, less the umask: set before bind, the
// file is private from the moment it exists, and the umask, which other threads rely on while they
// create files, is never touched.
bool bind_private(int fd, const sockaddr_un& address) {
  if (::fchmod(fd, 0600) != 0) return false;
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A socket of ours that nobody answers on is what a killed owner leaves
// behind; anything else at the path belongs to someone and stays.
bool remove_dead_socket(const std::string& path, const sockaddr_un& address, std::string* err) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    *err = with_path(errno_text(errno), path);
    return false;
  }
  if (!S_ISSOCK(info.st_mode)) {
    *err = with_path("Something other than a socket is in the way; left as it is", path);
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    *err = with_path("Another user's socket is in the way; left as it is", path);
    return false;
  }
  FileHandle probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!probe.is_open()) {
    *err = errno_text(errno);
    return false;
  }
  int result = ::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int code = errno;
  probe.reset();
  if (result == 0 || code == EAGAIN) {
    *err = with_path("Another program is listening on the socket", path);
    return false;
  }
  if (code != ECONNREFUSED) {
    *err = with_path(errno_text(code), path);
    return false;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    *err = with_path(errno_text(errno), path);
    return false;
  }
  return true;
}

bool same_user(int fd) {
  ucred peer;
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

std::string describe_ms(int ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms) + " ms";
}

}  // namespace

InstanceLock::InstanceLock(FileHandle locked) : fd_(std::move(locked)) {
  struct stat info;
  if (fd_.is_open() && ::fstat(fd_.fd(), &info) == 0) file_ = {info.st_dev, info.st_ino};
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::move(other.fd_)), file_(std::exchange(other.file_, {})) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    fd_ = std::move(other.fd_);
    file_ = std::exchange(other.file_, {});
  }
  return *this;
}

void InstanceLock::release() {
  fd_.reset();
  file_ = {};
}

LockOutcome lock_data_dir(const std::string& data_dir, InstanceLock* lock, std::string* err) {
  std::string path = join_path(data_dir, INSTANCE_LOCK_NAME);
  // Read-only is enough for flock, and lets an existing lock file work on a
  // read-only mount. A link is followed (a link to a regular file locks as well),
  // and never waited on: a FIFO would block a plain open until a writer came.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
  if (!file.is_open()) {
    int code = errno;
    *err = with_path(errno_text(code), path);
    return code == EROFS || code == EACCES || code == EPERM ? LockOutcome::unprotected : LockOutcome::failed;
  }
  struct stat info;
  if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
    *err = with_path("Is not a regular file", path);
    return LockOutcome::unprotected;
  }
  int result;
  do {
    result = ::flock(file.fd(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    *lock = InstanceLock(std::move(file));
    return LockOutcome::acquired;
  }
  int code = errno;
  file.reset();
  if (code == EWOULDBLOCK) return LockOutcome::held;
  *err = with_path(errno_text(code), path);
  // Some network file systems cannot lock at all.
  return code == ENOLCK || code == EOPNOTSUPP ? LockOutcome::unprotected : LockOutcome::failed;
}

bool instance_socket_paths(const std::string& data_dir, const char* runtime_dir, std::vector<std::string>* paths,
                           std::string* err) {
  struct Place {
    std::string dir;
    std::string name;
    bool closed_to_others;
  };
  std::vector<Place> places;
  if (runtime_dir != nullptr && runtime_dir[0] == '/') {
    places.push_back({runtime_dir, "pennywren-" + hex64(fnv1a64(canonical_dir(data_dir))) + ".sock", true});
  }
  places.push_back({data_dir, "pennywren.sock", false});
  std::vector<std::string> found;
  std::string refusals;
  for (const Place& place : places) {
    std::string candidate = join_path(place.dir, place.name);
    std::string why;
    sockaddr_un address;
    if (check_private_dir(place.dir, place.closed_to_others, &why) && fill_address(candidate, &address, &why)) {
      found.push_back(candidate);
    } else {
      refusals += (refusals.empty() ? "" : "; ") + why;
    }
  }
  if (found.empty()) {
    *err = refusals;
    return false;
  }
  *paths = std::move(found);
  return true;
}

std::unique_ptr<InstanceServer> InstanceServer::start(const std::string& socket_path, std::string* err) {
  sockaddr_un address;
  if (!fill_address(socket_path, &address, err)) return nullptr;
  FileHandle listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener.is_open()) {
    *err = errno_text(errno);
    return nullptr;
  }
  int fd = listener.fd();
  bool bound = bind_private(fd, address);
  if (!bound && errno == EADDRINUSE) {
    if (!remove_dead_socket(socket_path, address, err)) return nullptr;
    bound = bind_private(fd, address);
  }
  if (!bound) {
    *err = with_path(errno_text(errno), socket_path);
    return nullptr;
  }
  std::unique_ptr<InstanceServer> server(new InstanceServer);
  server->path_ = socket_path;
  server->listen_fd_ = listener.release();
  struct stat info;
  if (::lstat(socket_path.c_str(), &info) == 0) {
    server->device_ = info.st_dev;
    server->inode_ = info.st_ino;
    // Only where the mode set before bind did not carry over to the file; connections from other
    // users are refused on arrival in any case.
    if ((info.st_mode & 0077) != 0) ::chmod(socket_path.c_str(), 0600);
  }
  if (::listen(fd, 64) != 0) {
    *err = with_path(errno_text(errno), socket_path);
    return nullptr;  // the destructor closes and removes what was bound
  }
  return server;
}

InstanceServer::~InstanceServer() {
  while (!connections_.empty()) close_connection(connections_.size() - 1);
  if (listen_watch_) {
    listen_watch_.reset();
  } else {
    close_fd(listen_fd_);
  }
  // Only our own socket file goes: a newer owner may have replaced it.
  struct stat info;
  if (!path_.empty() && ::lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
      info.st_dev == device_ && info.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

bool InstanceServer::still_in_place() const {
  struct stat info;
  return ::lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == device_ &&
         info.st_ino == inode_;
}

void InstanceServer::watch_with(WatchDescriptor watch) {
  watch_ = std::move(watch);
  if (!listen_watch_) listen_watch_ = watch_(listen_fd_);
  for (Connection& connection : connections_) {
    if (!connection.watch) connection.watch = watch_(connection.fd);
  }
}

std::vector<int> InstanceServer::fds() const {
  std::vector<int> out{listen_fd_};
  for (const Connection& connection : connections_) out.push_back(connection.fd);
  return out;
}

int InstanceServer::handle_readable(int fd, std::int64_t now_ms) {
  drop_stale(now_ms);
  if (fd == listen_fd_) return accept_pending(now_ms);
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (connections_[i].fd == fd) return read_request(i);
  }
  return 0;
}

void InstanceServer::drop_stale(std::int64_t now_ms) {
  for (std::size_t i = connections_.size(); i-- > 0;) {
    if (now_ms - connections_[i].opened_ms > REQUEST_DEADLINE_MS) close_connection(i);
  }
}

std::int64_t InstanceServer::next_deadline_ms() const {
  if (connections_.empty()) return -1;
  std::int64_t oldest = connections_.front().opened_ms;
  for (const Connection& connection : connections_) oldest = std::min(oldest, connection.opened_ms);
  return oldest + REQUEST_DEADLINE_MS + 1;
}

int InstanceServer::accept_pending(std::int64_t now_ms) {
  for (int i = 0; i < MAX_ACCEPTS_PER_CALL; ++i) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    if (connections_.size() >= MAX_CONNECTIONS || !same_user(fd)) {
      ::close(fd);
      continue;
    }
    connections_.push_back({fd, watch_ ? watch_(fd) : nullptr, now_ms, 0});
  }
  return 0;
}

int InstanceServer::read_request(std::size_t index) {
  Connection& connection = connections_[index];
  // Reading more than the request can hold shows an over-long message at once.
  char buffer[64];
  ssize_t got = ::read(connection.fd, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  std::size_t size = got > 0 ? static_cast<std::size_t>(got) : 0;
  bool fits = got > 0 && size <= REQUEST_SIZE - connection.received &&
              std::memcmp(buffer, RAISE_REQUEST + connection.received, size) == 0;
  if (!fits) {
    close_connection(index);
    return 0;
  }
  connection.received += size;
  if (connection.received < REQUEST_SIZE) return 0;
  // A fresh connection's send buffer always takes three bytes; if the client
  // is gone the reply is simply lost.
  ::send(connection.fd, RAISE_REPLY, REPLY_SIZE, MSG_NOSIGNAL | MSG_DONTWAIT);
  close_connection(index);
  return 1;
}

void InstanceServer::close_connection(std::size_t index) {
  Connection gone = std::move(connections_[index]);
  connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
  // A watched descriptor is closed by its watch, after it has left the event loop.
  if (gone.watch) {
    gone.watch.reset();
  } else {
    ::close(gone.fd);
  }
}

namespace {

/// How one request to come to the front ended.
enum class Asked {
  answered,
  unreachable,  // nothing could be reached at the path at all
  failed,       // something is there but did not answer as it should, or this end failed
};

Asked ask_to_raise(const std::string& socket_path, int timeout_ms, std::string* err) {
  using Clock = std::chrono::steady_clock;
  // A zero send timeout would mean "wait forever" to connect().
  timeout_ms = std::max(timeout_ms, 1);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string timed_out = "the running Pennywren did not answer within " + describe_ms(timeout_ms);

  sockaddr_un address;
  if (!fill_address(socket_path, &address, err)) return Asked::unreachable;
  FileHandle connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.is_open()) {
    *err = errno_text(errno);
    return Asked::failed;
  }
  int fd = connection.fd();
  // connect() waits only when the owner's backlog is full; the send timeout bounds that wait.
  timeval limit{timeout_ms / 1000, static_cast<suseconds_t>((timeout_ms % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int code = errno;
    if (code == EAGAIN || code == EINPROGRESS || code == EINTR) {
      *err = timed_out;
      return Asked::failed;
    }
    *err = with_path(errno_text(code), socket_path);
    return Asked::unreachable;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ssize_t sent = ::send(fd, RAISE_REQUEST, REQUEST_SIZE, MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(REQUEST_SIZE)) {
    *err = with_path(sent < 0 ? errno_text(errno) : "The request could not be sent whole", socket_path);
    return Asked::failed;
  }

  std::string reply;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      *err = timed_out;
      break;
    }
    pollfd watch{fd, POLLIN, 0};
    int ready = ::poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      *err = errno_text(errno);
      break;
    }
    if (ready <= 0) continue;
    char buffer[16];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      *err = with_path(errno_text(errno), socket_path);
      break;
    }
    if (got == 0) {
      *err = with_path("The running Pennywren closed the connection without answering", socket_path);
      break;
    }
    reply.append(buffer, static_cast<std::size_t>(got));
    if (reply.size() >= REPLY_SIZE || reply.compare(0, reply.size(), RAISE_REPLY, reply.size()) != 0) {
      if (reply == RAISE_REPLY) return Asked::answered;
      *err = with_path("Unexpected answer from the running Pennywren", socket_path);
      break;
    }
  }
  return Asked::failed;
}

}  // namespace

bool request_raise(const std::string& socket_path, int timeout_ms, std::string* err) {
  return ask_to_raise(socket_path, timeout_ms, err) == Asked::answered;
}

bool request_raise(const std::vector<std::string>& socket_paths, int timeout_ms, std::string* err) {
  std::string first_reason;
  for (const std::string& path : socket_paths) {
    std::string reason;
    switch (ask_to_raise(path, timeout_ms, &reason)) {
      case Asked::answered:
        return true;
      case Asked::failed:
        *err = reason;
        return false;
      case Asked::unreachable:
        if (first_reason.empty()) first_reason = reason;
        break;
    }
  }
  *err = socket_paths.empty() ? "There is no place for the raise socket" : first_reason;
  return false;
}

namespace {

// The first place that takes it; `reason` gathers why the others did not.
std::unique_ptr<InstanceServer> start_server(const std::vector<std::string>& socket_paths, std::string* path,
                                             std::string* reason) {
  std::string refusals;
  for (const std::string& candidate : socket_paths) {
    std::string why;
    if (std::unique_ptr<InstanceServer> server = InstanceServer::start(candidate, &why)) {
      *path = candidate;
      return server;
    }
    refusals += (refusals.empty() ? "" : "; ") + why;
  }
  *reason = refusals;
  return nullptr;
}

}  // namespace

InstanceClaim claim_instance(const std::string& data_dir, const char* runtime_dir) {
  InstanceClaim claim;
  claim.data_dir = data_dir;
  switch (lock_data_dir(data_dir, &claim.lock, &claim.reason)) {
    case LockOutcome::unprotected:
      claim.outcome = ClaimOutcome::unprotected;
      return claim;
    case LockOutcome::failed:
      claim.outcome = ClaimOutcome::failed;
      return claim;
    case LockOutcome::held:
      claim.outcome = ClaimOutcome::another_running;
      break;
    case LockOutcome::acquired:
      claim.outcome = ClaimOutcome::owner;
      break;
  }
  if (!instance_socket_paths(data_dir, runtime_dir, &claim.socket_paths, &claim.reason)) return claim;
  claim.socket_path = claim.socket_paths.front();
  if (claim.outcome == ClaimOutcome::owner) {
    claim.server = start_server(claim.socket_paths, &claim.socket_path, &claim.reason);
  }
  return claim;
}

namespace {

// Once the lock is ours again, the raise channel follows it unless its socket is still in place.
Renewal reopen_channel(InstanceClaim& claim, Renewal renewal) {
  if (claim.server && claim.server->still_in_place()) return renewal;
  renewal.server_replaced = true;
  claim.server.reset();
  if (claim.socket_paths.empty()) return renewal;
  std::string reason;
  claim.server = start_server(claim.socket_paths, &claim.socket_path, &reason);
  if (!claim.server) {
    renewal.outcome = RenewOutcome::failed;
    renewal.reason = reason;
  }
  return renewal;
}

// What stands for the lock file in the data directory: the file, or the directory while the file is
// missing. Nothing while neither can be seen (the directory may be on its way back from a backup).
struct LockPlace {
  FileId id;
  bool has_file;
};

std::optional<LockPlace> lock_place(const std::string& data_dir, const std::string& lock_path) {
  struct stat info;
  if (::stat(lock_path.c_str(), &info) == 0) return LockPlace{{info.st_dev, info.st_ino}, true};
  if (errno != ENOENT || ::stat(data_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return LockPlace{{info.st_dev, info.st_ino}, false};
}

}  // namespace

Renewal renew_claim(InstanceClaim& claim) {
  Renewal renewal;
  if (claim.outcome != ClaimOutcome::owner || !claim.lock.held()) return renewal;
  const std::string lock_path = join_path(claim.data_dir, INSTANCE_LOCK_NAME);
  std::optional<LockPlace> place = lock_place(claim.data_dir, lock_path);
  if (!place || place->id == claim.lock.file()) return renewal;
  // A directory without a lock file may be one that is being deleted: a file made in it now would
  // stop its removal. It is given one only when it is still there, still without, at the next look.
  if (!place->has_file && place->id != claim.lockless_dir) {
    claim.lockless_dir = place->id;
    return renewal;
  }
  claim.lockless_dir = {};

  // Tried at every look, so a lock that another process held for a while is taken once it is free.
  InstanceLock fresh;
  std::string reason;
  LockOutcome outcome = lock_data_dir(claim.data_dir, &fresh, &reason);
  if (outcome == LockOutcome::acquired) {
    claim.lock = std::move(fresh);
    claim.reported_lock = {};
    renewal.outcome = RenewOutcome::renewed;
    return reopen_channel(claim, renewal);
  }
  // Reported once for what is there now; the directory going meanwhile is waited for instead.
  place = lock_place(claim.data_dir, lock_path);
  if (!place || place->id == claim.reported_lock) return renewal;
  claim.reported_lock = place->id;
  renewal.outcome = outcome == LockOutcome::held ? RenewOutcome::held : RenewOutcome::failed;
  renewal.reason = outcome == LockOutcome::held ? lock_path : reason;
  return renewal;
}

}  // namespace core
