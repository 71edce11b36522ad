// SPDX-License-Identifier: MIT
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// Starts a child with posix_spawnp and waits for it in the same call, so the child has ended
// before a caller reads the files it wrote. FileActions is filled before the spawn, and argv
// borrows the strings of the caller's command, which stay alive until the call returns.
extern char** environ;

namespace vorad::stringtable {
namespace {

// Owns posix_spawn's file actions.
class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    // A copy would make two destructors destroy the same actions.
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void redirect(int fd, const std::string& file) {
        if (!file.empty()) {
            posix_spawn_file_actions_addopen(&actions, fd, file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        }
    }
    const posix_spawn_file_actions_t* get() const { return &actions; }

  private:
    posix_spawn_file_actions_t actions;
};

}  // namespace

bool runProgram(const std::vector<std::string>& command, const std::string& stdoutFile,
                const std::string& stderrFile) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    FileActions actions;
    actions.redirect(STDOUT_FILENO, stdoutFile);
    actions.redirect(STDERR_FILENO, stderrFile);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so strerror gets that and not errno.
    if (failed != 0) {
        std::fprintf(stderr, "vorad-stringtable: cannot run %s: %s\n", argv[0],
                     std::strerror(failed));
        return false;
    }
    int status = 0;
    // A signal handler can interrupt the wait; without another try the child would be left
    // unreaped and its status lost.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // A child killed by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ownExecutable() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no NUL, so the returned length sets the string's end; a failure, -1, gives an
    // empty path.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace vorad::stringtable
