// SPDX-License-Identifier: MIT
// The fixture of the ksrec tests: runs the built tool with arguments and an
// input, in the test's own scratch folder, and compares what it printed.
#ifndef VORAD_TESTS_TOOLS_KSREC_FIXTURE_H
#define VORAD_TESTS_TOOLS_KSREC_FIXTURE_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "emulator.h"
#include "stream_test_support.h"

extern char** environ;

namespace vorad::test {

struct Outcome {
    int status = -1;  // exit status, or -1 when ksrec did not exit normally
    std::string out;
    std::string err;
};

// How ksrec's standard input is given.
enum class InputKind { kFile, kPipe };

// The words that start ksrec with `args`: after the emulator where the tests run
// under one.
inline std::vector<std::string> ksrecCommand(const std::vector<std::string>& args = {}) {
    std::vector<std::string> words = targetLauncher();
    words.push_back(KSREC_PATH);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

class KsrecTest : public testing::Test {
  protected:
    // Runs ksrec with `args`, `input` on its standard input: a file, or a pipe that
    // is written while ksrec runs.
    Outcome ksrec(const std::vector<std::string>& args, const std::string& input = "",
                  InputKind kind = InputKind::kFile) {
        return run(ksrecCommand(args), input, kind);
    }

    // Runs `command` (a program's path, then its arguments) as ksrec() does.
    Outcome run(std::vector<std::string> command, const std::string& input = "",
                InputKind kind = InputKind::kFile) {
        const std::string in = folder.path("stdin"), out = folder.path("stdout"),
                          err = folder.path("stderr");
        int pipeEnds[2] = {-1, -1};
        const bool piped = kind == InputKind::kPipe && pipe(pipeEnds) == 0;
        EXPECT_EQ(piped, kind == InputKind::kPipe);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (piped) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        } else {
            writeFile(in, input);
            posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> argv;
        for (std::string& word : command) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        Outcome outcome;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);

        if (piped) {
            close(pipeEnds[0]);
            writeAll(pipeEnds[1], input);
            close(pipeEnds[1]);
        }
        int wait = 0;
        if (spawned != 0 || waitpid(pid, &wait, 0) != pid) {
            ADD_FAILURE() << "cannot run " << command.front();
            return outcome;
        }
        outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        outcome.out = readFile(out);
        outcome.err = readFile(err);
        std::filesystem::remove(in);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return outcome;
    }

    // Runs a shell command made of fixed text.
    Outcome shell(const std::string& command) { return run({"/bin/sh", "-c", command}); }

    // ksrecCommand() as the start of a shell command, each word quoted.
    static std::string ksrecInShell() {
        std::string words;
        for (const std::string& word : ksrecCommand()) {
            words += (words.empty() ? "'" : " '") + word + "'";
        }
        return words;
    }

    // Writes `bytes` to `fd` in pieces, as a producer in a pipeline does; stops
    // quietly when the reader has gone.
    static void writeAll(int fd, const std::string& bytes) {
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        constexpr std::size_t kPiece = 1000;  // smaller than the reader's pieces
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = write(fd, bytes.data() + at, std::min(kPiece, bytes.size() - at));
            if (put <= 0) {
                break;
            }
            at += static_cast<std::size_t>(put);
        }
        std::signal(SIGPIPE, previous);
    }

    // A file named `name` in the test's folder holding `bytes`; returns its path.
    std::string fixture(const std::string& name, const std::string& bytes) {
        const std::string path = folder.path(name);
        writeFile(path, bytes);
        return path;
    }

    // The names in the test's folder, or in its folder `sub`.
    std::vector<std::string> folderEntries(const std::string& sub = "") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path(sub))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
};

// What lstat says of `path`.
inline struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

inline void expectOutcome(const Outcome& got, int status, const std::string& out,
                          const std::string& err) {
    EXPECT_EQ(got.status, status);
    EXPECT_EQ(got.out, out);
    EXPECT_EQ(got.err, err);
}

// Names each case of a parameterised suite by its `name`.
inline const auto caseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace vorad::test

#endif  // VORAD_TESTS_TOOLS_KSREC_FIXTURE_H
