// The settings file against the threats of docs/settings-files.md, one case per threat: other
// processes of the same user (kwhost run 12 times at once, locks held), other users in a
// shared or sticky folder (as nobody, when the test runs as root), and files that cannot be
// read.  Cases that need a second user skip with the reason when the test is not root.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../../property/prop_io.h"
#include "device_fixture.h"
#include "kw_property.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct user {
    uid_t uid = 0;
    gid_t gid = 0;
};

// nobody, for the cases that need a second user; false when the test is not root.
bool other_user(user& who) {
    if (geteuid() != 0) return false;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) return false;
    who.uid = nobody->pw_uid;
    who.gid = nobody->pw_gid;
    return true;
}

// Becomes `who` in a child process (nothing to do when `who` is this user).
bool become(const user& who) {
    if (geteuid() != 0 || who.uid == 0) return true;
    return setgroups(0, nullptr) == 0 && setresgid(who.gid, who.gid, who.gid) == 0 &&
           setresuid(who.uid, who.uid, who.uid) == 0;
}

// Runs `body` in a child process as `who`; its exit code (98 when it did not exit).
int run_as(const user& who, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(become(who) ? body() : 99);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 98;
    return WEXITSTATUS(status);
}

struct run_result {
    int exit_code = -1;
    std::string out, err;
};

class SettingsThreats : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0); // others may look in, not write
    }

    // Starts kwhost (under the target's emulator when cross-built) as `who`, its output into
    // files named after `tag`.
    pid_t start_kwhost(const std::vector<std::string>& args, const std::string& tag,
                       const user& who) {
        std::vector<std::string> argv;
        std::istringstream emulator(KW_EMULATOR);
        for (std::string word; emulator >> word;) argv.push_back(word);
        argv.push_back(KW_KWHOST);
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = path(".out." + tag), err = path(".err." + tag);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || !become(who)) _exit(97);
            std::vector<char*> c_argv;
            for (std::string& a : argv) c_argv.push_back(&a[0]);
            c_argv.push_back(nullptr);
            execvp(c_argv[0], c_argv.data());
            _exit(96);
        }
        return child;
    }
    run_result finish_kwhost(pid_t child, const std::string& tag) {
        run_result result;
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = read_text_file(path(".out." + tag));
        result.err = read_text_file(path(".err." + tag));
        std::remove(path(".out." + tag).c_str());
        std::remove(path(".err." + tag).c_str());
        return result;
    }
    run_result kwhost(const std::vector<std::string>& args,
                      const user& who = user{geteuid(), getegid()}) {
        return finish_kwhost(start_kwhost(args, "one", who), "one");
    }

    // A list of one text setting holding `value`, saved to `file`.
    static int save_text_setting(const std::string& file, const std::string& value) {
        const int list = prop_make_new_prop_list(4, 0);
        const int section = prop_make_new_path(list, "GLOBALS");
        const int index = prop_make_new_prop(list, section, -1, "NOTE", 0);
        prop_set_sprop(list, index, PROP_TYPE, "s");
        prop_set_sprop(list, index, PROP_ATTRIBUTE, "rw");
        prop_set_sprop(list, index, PROP_VALUE, value.c_str());
        const int saved = prop_write_to_file(list, file.c_str(), 0);
        prop_free_prop_list(list);
        return saved;
    }
};

// Twelve kwhost runs at once, each changing its own key, five rounds: every change is in the
// file after every round, and every run exits 0.
TEST_F(SettingsThreats, TwelveConcurrentChangesAreAllKept) {
    const char* const keys[] = {"EXPOSE", "GAIN",        "RATIO",      "OFFSET",
                                "DAC",    "FRAME_DELAY", "LINE_DELAY", "LTRIGDIVIDER",
                                "DIGIO",  "LEDS",        "ILEFT",      "ITOP"};
    const std::string file = path("shared.ddc");
    const user me{geteuid(), getegid()};
    for (int round = 1; round <= 5; ++round) {
        std::vector<pid_t> runs;
        for (int k = 0; k < 12; ++k)
            runs.push_back(start_kwhost(
                {"settings", file, std::string(keys[k]) + "=" + std::to_string(round * 16 + k)},
                std::to_string(k), me));
        for (int k = 0; k < 12; ++k) {
            const run_result r = finish_kwhost(runs[k], std::to_string(k));
            EXPECT_EQ(r.exit_code, 0) << keys[k] << ": " << r.err;
        }
        const std::string text = read_text_file(file);
        for (int k = 0; k < 12; ++k) {
            const int value = round * 16 + k;
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", value);
            const bool is_hex =
                std::strcmp(keys[k], "DIGIO") == 0 || std::strcmp(keys[k], "LEDS") == 0;
            EXPECT_TRUE(contains(text, "\n" + std::string(keys[k]) + "=" +
                                           (is_hex ? std::string(hex) : std::to_string(value)) +
                                           "\n"))
                << "round " << round << ": the change of " << keys[k] << " was lost";
        }
    }
}

// A lock held by another process (read permission is enough to take one) makes a save and a
// kwhost change fail after the stated wait, naming the file; no one can make them wait longer
// (the case ends, under ctest's time limit).  The two wait at the same time.
TEST_F(SettingsThreats, LockHeldByAnotherProcessEndsTheWait) {
    const std::string file = path("camera.ddc");
    ASSERT_EQ(save_text_setting(file, "old"), 0);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    user holder{geteuid(), getegid()};
    other_user(holder); // another user where the test can be one, else this one
    write_text_file(file + ".tmp", "");
    ASSERT_EQ(chmod((file + ".tmp").c_str(), 0644), 0);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        char byte = 1;
        close(ready[0]);
        close(done[1]); // an end of the test ends the wait below
        if (!become(holder)) _exit(99);
        // The file itself, and the name the old saves used beside it.
        const int fd = open(file.c_str(), O_RDONLY);
        const int old_name = open((file + ".tmp").c_str(), O_RDONLY | O_CREAT, 0644);
        if (fd < 0 || flock(fd, LOCK_SH) != 0) _exit(98);
        if (old_name >= 0) flock(old_name, LOCK_EX);
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(97);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    const pid_t changer =
        start_kwhost({"settings", file, "GAIN=5"}, "one", user{geteuid(), getegid()});
    EXPECT_EQ(save_text_setting(file, "new"), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_STREQ(prop_io_reason(), "locked by another process");
    const run_result r = finish_kwhost(changer, "one");
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(contains(r.err, file + ": locked by another process")) << r.err;

    ASSERT_EQ(write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    EXPECT_TRUE(contains(read_text_file(file), "NOTE=old\n"));
    EXPECT_EQ(save_text_setting(file, "new"), 0); // free again
}

// Another user watching the folder opens every new file the moment it appears and keeps it
// open: through none of them does it read the text of a 0600 file, neither of the saves'
// new files nor of a stale file left beside it (under the old saves' fixed name or a name of
// the saves' own kind), which is removed or left alone but never written through.
TEST_F(SettingsThreats, NoTextWhereTheFileWouldNotAllowIt) {
    user watcher;
    if (!other_user(watcher)) GTEST_SKIP() << "another user needs root to be";
    const std::string file = path("secret.ddc");
    ASSERT_EQ(save_text_setting(file, "public"), 0);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    for (const char* stale : {"secret.ddc.tmp", "secret.ddc.tmp.0badc0de"})
        write_text_file(path(stale), "## stale\n");
    for (const char* stale : {"secret.ddc.tmp", "secret.ddc.tmp.0badc0de"})
        ASSERT_EQ(chmod(path(stale).c_str(), 0644), 0);

    int ready[2], stop[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(stop[1]);
        if (!become(watcher)) _exit(99);
        std::vector<int> held;
        for (const char* stale : {"/secret.ddc.tmp", "/secret.ddc.tmp.0badc0de"})
            held.push_back(open((dir + stale).c_str(), O_RDONLY));
        const int watch = inotify_init1(IN_NONBLOCK);
        if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
            _exit(98);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(97);
        for (bool stopping = false;;) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
            poll(fds, 2, stopping ? 0 : 1000);
            if (fds[1].revents != 0) stopping = true;
            alignas(inotify_event) char events[8192];
            const ssize_t n = read(watch, events, sizeof events);
            if (n <= 0 && stopping) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0) {
                    const int fd = open((dir + "/" + event->name).c_str(), O_RDONLY | O_NONBLOCK);
                    if (fd >= 0) held.push_back(fd);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        int leaked = 0;
        for (int fd : held) {
            char text[4096];
            const ssize_t n = fd >= 0 ? pread(fd, text, sizeof text - 1, 0) : -1;
            if (n > 0 &&
                std::string(text, static_cast<std::size_t>(n)).find("secret") != std::string::npos)
                ++leaked;
        }
        _exit(leaked > 90 ? 90 : leaked);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    for (int save = 0; save < 150; ++save)
        ASSERT_EQ(save_text_setting(file, "secret " + std::to_string(save)), 0);
    ASSERT_EQ(write(stop[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "files through which the watcher read the text";
    for (int fd : {ready[0], ready[1], stop[0], stop[1]}) close(fd);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_text_file(path("secret.ddc.tmp")), "## stale\n");
}

// The copy of a damaged file (a misspelt key) that root's device open keeps is no more open
// than the file: the owner, group and mode of the original.
TEST_F(SettingsThreats, CopyOfADamagedFileKeepsOwnerGroupAndMode) {
    user owner{geteuid(), getegid()};
    const bool root = other_user(owner);
    const std::string damaged = "## test\n\n[GLOBALS]\nEXPOSE=100\nGAINN=3\nGAIN=100\n";
    write_text_file(path("camera.ddc"), damaged);
    ASSERT_EQ(chown(path("camera.ddc").c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(chmod(path("camera.ddc").c_str(), root ? 0600 : 0640), 0);
    open_device();
    DEV_Close(HANDLE_BASE);
    struct stat st;
    ASSERT_EQ(lstat(path("camera.ddc.bak").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, root ? 0600u : 0640u);
    EXPECT_EQ(st.st_uid, owner.uid);
    EXPECT_EQ(st.st_gid, owner.gid);
    EXPECT_EQ(read_text_file(path("camera.ddc.bak")), damaged);
    if (!root) GTEST_SKIP() << "another user's file needs root to make (mode checked)";
}

// kwhost names the line that stops the reading of a damaged file and the copy kept of it.
TEST_F(SettingsThreats, KwhostSaysWhichLineStopsTheReading) {
    write_text_file(path("cam.ddc"), "## test\n\n[GLOBALS]\nEXPOSE=100\nGAINN=3\nGAIN=100\n");
    const run_result r = kwhost({"caps", "--settings", path("cam.ddc")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, path("cam.ddc") + ": line 5 \"GAINN=3\"")) << r.err;
    EXPECT_TRUE(contains(r.err, path("cam.ddc.bak"))) << r.err;
    EXPECT_TRUE(contains(read_text_file(path("cam.ddc.bak")), "GAINN=3"));
}

// In a sticky folder that everyone may write, another user plants the settings name as a link
// to root's own file: neither the device nor kwhost nor the store follows it.
TEST_F(SettingsThreats, LinkPlantedInASharedFolderIsNotFollowed) {
    user planter;
    if (!other_user(planter)) GTEST_SKIP() << "another user needs root to be";
    const std::string shared = path("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string secret = path("root-only");
    write_text_file(secret, "root's own\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string name = shared + "/cam.ddc";
    ASSERT_EQ(run_as(planter, [&] { return symlink(secret.c_str(), name.c_str()) == 0 ? 0 : 1; }),
              0);

    open_device(name);
    DEV_Close(HANDLE_BASE);
    const run_result caps = kwhost({"caps", "--settings", name});
    EXPECT_EQ(caps.exit_code, 3);
    EXPECT_TRUE(contains(caps.err, "not followed")) << caps.err;
    const int list = prop_make_new_prop_list(4, 0);
    EXPECT_EQ(prop_read_from_file(list, name.c_str(), 1), -1);
    EXPECT_EQ(prop_write_to_file(list, name.c_str(), 0), -1);
    prop_free_prop_list(list);

    EXPECT_EQ(read_text_file(secret), "root's own\n");
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(lstat((name + ".bak").c_str(), &st), 0);
    // The same link planted by root itself, or in a folder no one else may write, is followed.
    ASSERT_EQ(unlink(name.c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), name.c_str()), 0);
    EXPECT_EQ(save_text_setting(name, "root's"), 0);
    EXPECT_TRUE(contains(read_text_file(secret), "NOTE=root's\n"));
}

// A settings file that exists but cannot be read by its user (mode 0200) is not replaced by
// the defaults, neither at the device's open nor at its close, and kwhost says why; a FIFO as
// the demo's settings file is "not a regular file".
TEST_F(SettingsThreats, UnreadableIsNotAbsent) {
    user reader{geteuid(), getegid()};
    other_user(reader);
    const std::string file = path("camera.ddc");
    const std::string text = "## mine\n\n[GLOBALS]\nGAIN=100\n";
    write_text_file(file, text);
    ASSERT_EQ(chown(file.c_str(), reader.uid, reader.gid), 0);
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    const int opened = run_as(reader, [&] {
        if (access(file.c_str(), R_OK) == 0) return 3; // root reads anything
        long handle = -1;
        const int result = DEV_Open(&handle, file.c_str());
        DEV_Close(handle);
        return result == 1 ? 0 : 1;
    });
    if (opened == 3) GTEST_SKIP() << "root reads any file";
    EXPECT_EQ(opened, 0);
    // What the file holds, looked at with a mode that lets the test read it.
    const auto held = [&] {
        chmod(file.c_str(), 0600);
        const std::string now = read_text_file(file);
        chmod(file.c_str(), 0200);
        return now;
    };
    EXPECT_EQ(held(), text);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"caps", "--settings", file},
          std::vector<std::string>{"settings", file, "GAIN=3"},
          std::vector<std::string>{"settings", file}}) {
        const run_result r = kwhost(args, reader);
        EXPECT_EQ(r.exit_code, 3) << args[0];
        EXPECT_TRUE(contains(r.err, file + ": cannot be read (" + std::strerror(EACCES) + ")"))
            << r.err;
        EXPECT_FALSE(contains(r.err, "holds no settings")) << r.err;
    }
    EXPECT_EQ(held(), text);

    ASSERT_EQ(mkdir(path("fifo").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo/demo.ddc").c_str(), 0666), 0);
    const run_result demo = kwhost({"demo", "--dir", path("fifo")});
    EXPECT_EQ(demo.exit_code, 3);
    EXPECT_TRUE(contains(demo.err, path("fifo/demo.ddc") + ": not a regular file")) << demo.err;
}

} // namespace
