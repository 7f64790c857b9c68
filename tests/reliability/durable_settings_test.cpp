// Durable settings: a child process saves the settings file over and over, alternating two
// versions of different lengths, and is killed (SIGKILL) at a random moment.  Afterwards the
// file must be one of the two versions complete, never a cut or mixed one.  KW_KILLS sets the
// number of kills (default 100, the test command's run; RELIABILITY.md gives the full run).
// Several processes saving one file at once likewise leave one of their versions complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kw_property.h"

namespace {

std::string read_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A list of 40 text settings; version 0 has long values, version 1 short ones.
int make_list() {
    const int list = prop_make_new_prop_list(64, 0);
    const int section = prop_make_new_path(list, "KILL_TEST");
    for (int i = 0; i < 40; ++i) {
        const std::string name = "SETTING_" + std::to_string(i);
        const int index = prop_make_new_prop(list, section, -1, name.c_str(), 0);
        prop_set_sprop(list, index, PROP_TYPE, "s");
        prop_set_sprop(list, index, PROP_ATTRIBUTE, "rw");
    }
    return list;
}

void set_version(int list, int version) {
    const std::string value = version == 0   ? std::string(200, 'o')
                              : version == 1 ? std::string(60, 'n')
                                             : std::string(40 + 30 * version, 'a' + version);
    for (int i = 0; i < 40; ++i) prop_set_sprop(list, i, PROP_VALUE, value.c_str());
}

// Files that killed saves left beside the settings file (unfinished new texts); removed when
// `remove` is set.
int leftovers(const std::string& folder, const std::string& name, bool remove = false) {
    int count = 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    while (dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file != name && file.rfind(name, 0) == 0) {
            ++count;
            if (remove) std::remove((folder + "/" + file).c_str());
        }
    }
    closedir(dir);
    return count;
}

int kills_from_environment() {
    const char* text = std::getenv("KW_KILLS");
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : 100;
}

struct shared_counters {
    volatile long started;
    volatile long finished;
};

TEST(DurableSettings, KilledSaveLeavesTheOldOrTheNewFile) {
    char pattern[] = "/tmp/kwkill-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/camera.ddc";

    // The two complete versions, as a save writes them.
    const int list = make_list();
    std::string versions[2];
    for (int version = 0; version < 2; ++version) {
        set_version(list, version);
        ASSERT_EQ(prop_write_to_file(list, file.c_str(), 0), 0);
        versions[version] = read_file_text(file);
    }
    ASSERT_NE(versions[0].size(), versions[1].size());

    auto* counters =
        static_cast<shared_counters*>(mmap(nullptr, sizeof(shared_counters), PROT_READ | PROT_WRITE,
                                           MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counters, MAP_FAILED);

    const unsigned seed = 977u;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int kills = kills_from_environment();
    int during_save = 0, left = 0;
    long saves = 0;
    for (int kill_no = 0; kill_no < kills; ++kill_no) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        counters->started = counters->finished = 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            const char go = 1;
            if (write(ready[1], &go, 1) != 1) _exit(2);
            for (int round = 0;; ++round) {
                set_version(list, (round + kill_no) % 2);
                ++counters->started;
                if (prop_write_to_file(list, file.c_str(), 0) != 0) _exit(3);
                ++counters->finished;
            }
        }
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        usleep(std::uniform_int_distribution<unsigned>(0, 4000)(rng));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;

        if (counters->started != counters->finished) ++during_save;
        saves += counters->finished;
        const std::string text = read_file_text(file);
        ASSERT_TRUE(text == versions[0] || text == versions[1])
            << "after kill " << kill_no << " the file holds " << text.size() << " bytes";
        // The next save takes over what an interrupted one left, so they never pile up.
        const int left_now = leftovers(folder, "camera.ddc");
        ASSERT_LE(left_now, 1) << "after kill " << kill_no;
        left += left_now;
    }
    leftovers(folder, "camera.ddc", true);
    munmap(counters, sizeof(shared_counters));
    prop_free_prop_list(list);
    std::remove(file.c_str());
    rmdir(folder.c_str());
    EXPECT_GT(during_save, 0) << "no kill landed inside a save";
    std::printf("[ kills    ] %d kills, %d inside a save, %ld saves completed, %d unfinished "
                "new text left beside the file after a kill\n",
                kills, during_save, saves, left);
}

// Writers in separate processes save one file at once, each its own version, while this
// process reads the file: every read, and the file at the end, is one version complete.
TEST(DurableSettings, ConcurrentSavesLeaveOneCompleteVersion) {
    char pattern[] = "/tmp/kwsave-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/camera.ddc";
    enum { writers = 4, saves_each = 100 };

    const int list = make_list();
    std::vector<std::string> versions;
    for (int version = 0; version < writers; ++version) {
        set_version(list, version);
        ASSERT_EQ(prop_write_to_file(list, file.c_str(), 0), 0);
        versions.push_back(read_file_text(file));
    }

    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int version = 0; version < writers; ++version) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            set_version(list, version);
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
            for (int save = 0; save < saves_each; ++save)
                if (prop_write_to_file(list, file.c_str(), 0) != 0) _exit(3);
            _exit(0);
        }
        children.push_back(child);
    }
    for (int i = 0; i < writers; ++i) {
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
    }
    const std::string start(writers, 1);
    ASSERT_EQ(write(go[1], start.data(), start.size()), writers);

    int reads = 0;
    int running = writers;
    while (running > 0) {
        const std::string text = read_file_text(file);
        ++reads;
        ASSERT_NE(std::find(versions.begin(), versions.end(), text), versions.end())
            << "read " << reads << " found " << text.size() << " bytes";
        for (pid_t& child : children) {
            int status = 0;
            if (child <= 0 || waitpid(child, &status, WNOHANG) != child) continue;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            child = 0;
            --running;
        }
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    EXPECT_NE(std::find(versions.begin(), versions.end(), read_file_text(file)), versions.end());
    EXPECT_EQ(leftovers(folder, "camera.ddc", true), 0);
    prop_free_prop_list(list);
    std::remove(file.c_str());
    rmdir(folder.c_str());
    std::printf("[ savers   ] %d processes, %d saves each, %d reads in between\n", writers,
                saves_each, reads);
}

} // namespace
