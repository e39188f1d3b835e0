#include "core/opener.h"

#include <cerrno>
#include <csignal>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/syscall.h>
#endif

#ifndef _WIN32
extern char** environ;
#endif

namespace core {

#ifdef _WIN32

// Windows: the shell opens the address itself and leaves no child of ours to reap. A sketch that is
// neither built nor run here: the address is one wide string, never a command line.
std::string_view opener_program() { return {}; }

bool start_opener(const std::string& address, StartedOpener* started, Error* err) {
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, address.data(), static_cast<int>(address.size()),
                                 nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, address.data(),
                                       static_cast<int>(address.size()), wide.data(), size) != size) {
    *err = Error{NO_CODE, "the address is not valid UTF-8"};
    return false;
  }
  // ShellExecute returns a value above 32 on success.
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr,
                                                        SW_SHOWNORMAL));
  if (result <= 32) {
    *err = Error{NO_CODE, "ShellExecute failed with code " + std::to_string(result)};
    return false;
  }
  started->pid = -1;
  return true;
}

bool reap_opener(int) { return true; }

#else

namespace {

/// Owns the spawn attributes and file actions for the length of one start.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

/// Fills in how the child starts; false with the errno when the system refuses a setting.
int prepare(SpawnSetup& setup) {
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(POSIX_SPAWN_SETSID)
  flags |= POSIX_SPAWN_SETSID;  // a session of its own: no terminal's signals reach it
#else
  flags |= POSIX_SPAWN_SETPGROUP;  // at least a process group of its own (pgroup 0: its own pid)
  if (int rc = posix_spawnattr_setpgroup(&setup.attr, 0); rc != 0) return rc;
#endif
#if defined(__APPLE__)
  // Every descriptor but the three standard ones is closed in the child.
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  for (int fd = 0; fd <= 2; ++fd)
    if (int rc = posix_spawn_file_actions_addinherit_np(&setup.actions, fd); rc != 0) return rc;
#elif defined(__GLIBC__)
  // Descriptors opened without O_CLOEXEC (by a library, say) do not reach the child either.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3); rc != 0) return rc;
#endif
  if (int rc = posix_spawnattr_setflags(&setup.attr, flags); rc != 0) return rc;
  sigset_t none;
  sigemptyset(&none);
  if (int rc = posix_spawnattr_setsigmask(&setup.attr, &none); rc != 0) return rc;
  // Signals the program ignores or handles start at their defaults in the child.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  return posix_spawnattr_setsigdefault(&setup.attr, &defaults);
}

/// Returns a descriptor that becomes readable when `pid` ends, or -1 where the system has none.
int open_pidfd(int pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  // A pidfd is close-on-exec from the start.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

std::string_view opener_program() {
#if defined(__APPLE__)
  return "open";
#else
  return "xdg-open";
#endif
}

bool start_opener(const std::string& address, StartedOpener* started, Error* err) {
  const std::string program(opener_program());
  SpawnSetup setup;
  int rc = prepare(setup);
  pid_t pid = -1;
  if (rc == 0) {
    // The address is one word of the child's argv, exactly as given.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()), nullptr};
    rc = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  }
  if (rc != 0) {
    Error failure = system_error(rc);
    failure.text = program + ": " + failure.text;
    *err = std::move(failure);
    return false;
  }
  started->pid = pid;
  started->ended = FileHandle(open_pidfd(pid));
  return true;
}

bool reap_opener(int pid) {
  if (pid <= 0) return true;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done == 0) return false;
    if (errno == EINTR) continue;
    return true;  // ECHILD: not a child of this process (any more)
  }
}

#endif

}  // namespace core
