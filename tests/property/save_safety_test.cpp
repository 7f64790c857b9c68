// Saves that go wrong part-way: a save in place killed at each of its file calls, a failed save
// in place of a large file, readers during saves in place, and the attributes that both kinds
// of save keep (mode, access list, extended attributes).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "../../property/prop_io.h"
#include "kw_property.h"
#include "support/io_faults.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Overwrites the file's content in place (its inode and links stay).
void overwrite(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A settings text of `count` keys whose values are `value`, in one section.
std::string settings_text(int count, const std::string& value) {
    std::string text = "## KALDERO - zqProp file\n\n[GLOBALS]\n";
    for (int i = 0; i < count; ++i) text += "KEY_" + std::to_string(i) + "=" + value + "\n";
    return text;
}

// The values that the store's reader takes from `text`, key by key.
std::vector<std::string> values_read(const std::string& text) {
    const int list = prop_make_new_prop_list(64, 0);
    FILE* stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    read_file(list, stream, 1);
    std::fclose(stream);
    std::vector<std::string> values;
    for (int index = 0; index < 64; ++index) {
        const char* name = prop_get_sprop(list, index, PROP_NAME);
        const char* value = prop_get_sprop(list, index, PROP_VALUE);
        if (name != nullptr) values.push_back(std::string(name) + "=" + (value ? value : ""));
    }
    prop_free_prop_list(list);
    return values;
}

class SaveSafety : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kwsave-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/camera.ddc";
    }
    void TearDown() override {
        io_faults::disarm();
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // `file` with a second name, so that every save of it is a save in place.
    void make_in_place(const std::string& text) {
        overwrite(file, text);
        ASSERT_EQ(link(file.c_str(), (dir + "/second-name.ddc").c_str()), 0);
    }

    std::string dir, file;
};

// A save in place killed at its first, second ... file call, until one completes: after every
// kill the file holds the old text or the new one (the new one perhaps followed by the comment
// that padded it), and reads as one of them.  From a longer text to a shorter one and back.
TEST_F(SaveSafety, SaveInPlaceKilledAtAnyCallLeavesTheOldOrTheNewFile) {
    const std::string long_text = settings_text(20, "a-long-value-" + std::string(40, 'l'));
    const std::string short_text = settings_text(8, "short");
    make_in_place(long_text);
    int kills = 0;
    for (const auto& [old_text, new_text] :
         {std::make_pair(long_text, short_text), std::make_pair(short_text, long_text)}) {
        SCOPED_TRACE(old_text.size() > new_text.size() ? "longer to shorter" : "shorter to longer");
        bool completed = false;
        for (long call = 1; !completed && call < 200; ++call) {
            overwrite(file, old_text);
            std::fflush(nullptr);
            const pid_t child = fork();
            if (child == 0) {
                io_faults::kill_at_call(call);
                const int saved = prop_save_text(file.c_str(), new_text.data(), new_text.size());
                io_faults::disarm();
                _exit(saved == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const std::string now = read_all(file);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << "call " << call;
                EXPECT_EQ(now, new_text) << "completed at call " << call;
                completed = true;
                continue;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            ++kills;
            const bool padded_new = now.size() > new_text.size() &&
                                    now.compare(0, new_text.size(), new_text) == 0 &&
                                    values_read(now) == values_read(new_text);
            EXPECT_TRUE(now == old_text || now == new_text || padded_new)
                << "killed at call " << call << ", the file holds " << now.size() << " bytes";
        }
        EXPECT_TRUE(completed) << "no save completed";
    }
    EXPECT_GT(kills, 6);
    std::printf("[ kills    ] %d saves in place killed, one at each file call\n", kills);
}

// A failed save in place puts back every byte of the old file, whatever its size; a second
// name shows the same.
TEST_F(SaveSafety, FailedSaveInPlacePutsBackEveryByte) {
    std::string large = "## KALDERO - zqProp file\n";
    while (large.size() < 1100000) large += "# a comment line of a hand-edited settings file\n";
    large += "[GLOBALS]\nGAIN=7\n";
    make_in_place(large);
    const std::string text = settings_text(10, "new");
    const struct {
        const char* what;
        void (*arm)();
    } faults[] = {
        {"fsync fails", [] { io_faults::fail_next_fsync(); }},
        {"disk full at once", [] { io_faults::fail_writes_after(0); }},
        {"disk full part-way", [] { io_faults::fail_writes_after(200); }},
    };
    for (const auto& fault : faults) {
        io_faults::armed armed;
        fault.arm();
        EXPECT_EQ(prop_save_text(file.c_str(), text.data(), text.size()), -1) << fault.what;
        io_faults::disarm();
        EXPECT_TRUE(read_all(file) == large) << fault.what << ": " << read_all(file).size();
        EXPECT_TRUE(read_all(dir + "/second-name.ddc") == large) << fault.what;
    }
}

// Readers of the store never see a save in place half done: every read under the shared lock
// is one version whole.
TEST_F(SaveSafety, ReadersDuringSavesInPlaceSeeOneVersion) {
    const std::string versions[2] = {settings_text(30, std::string(30, 'x')),
                                     settings_text(5, "y")};
    make_in_place(versions[0]);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        for (int save = 0; save < 300; ++save) {
            const std::string& text = versions[save % 2];
            if (prop_save_text(file.c_str(), text.data(), text.size()) != 0) _exit(1);
        }
        _exit(0);
    }
    int reads = 0, torn = 0;
    for (int status = 0;;) {
        prop_locked_file reading;
        std::string text;
        if (reading.open(file.c_str(), false) && reading.content(text)) {
            ++reads;
            if (text != versions[0] && text != versions[1]) ++torn;
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            break;
        }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);
    std::printf("[ readers  ] %d reads during 300 saves in place, %d neither version\n", reads,
                torn);
}

struct acl_entry {
    unsigned tag, perm;
    std::uint32_t id;
};
const std::uint32_t no_id = 0xffffffffu;

// An access list as the kernel stores it (little-endian): a version 2 header, then the
// entries (tag 1 owner, 2 user, 4 group, 0x10 mask, 0x20 others).
std::string access_list(std::initializer_list<acl_entry> entries) {
    std::string blob;
    auto put16 = [&](unsigned v) {
        blob += static_cast<char>(v & 0xff);
        blob += static_cast<char>((v >> 8) & 0xff);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    put32(2);
    for (const auto& e : entries) {
        put16(e.tag);
        put16(e.perm);
        put32(e.id);
    }
    return blob;
}

std::string attribute(const std::string& path, const char* name) {
    char value[512];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

// Both kinds of save, and the ".bak" copy, keep what `cp -a` keeps of the file (but its
// times): mode, access list and extended attributes; the group gains nothing.  Nor does
// anyone gain from the folder: a file without an access list in a folder whose default list
// names user 4242 stays without one (the new file inherits the default, which must not stay).
TEST_F(SaveSafety, BothKindsOfSaveKeepModeAccessListAndAttributes) {
    const struct {
        const char* what;
        bool file_list, folder_default;
    } cases[] = {
        {"a file with an access list and an attribute", true, false},
        {"a file without, in a folder with a default list", false, true},
    };
    // Owner rw, user 4242 r, group r, mask r, others nothing.
    const std::string file_acl = access_list(
        {{0x01, 6, no_id}, {0x02, 4, 4242}, {0x04, 4, no_id}, {0x10, 4, no_id}, {0x20, 0, no_id}});
    // Owner rw, user 4242 rw, group r, mask rw, others nothing.
    const std::string folder_acl = access_list(
        {{0x01, 6, no_id}, {0x02, 6, 4242}, {0x04, 4, no_id}, {0x10, 6, no_id}, {0x20, 0, no_id}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir + "/" + (c.file_list ? "listed" : "defaulted");
        const std::string path = folder + "/camera.ddc", bak = path + ".bak";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        overwrite(path, settings_text(3, "old"));
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        if (c.file_list && (setxattr(path.c_str(), "user.kw_note", "kept", 4, 0) != 0 ||
                            setxattr(path.c_str(), "system.posix_acl_access", file_acl.data(),
                                     file_acl.size(), 0) != 0))
            GTEST_SKIP() << "the file system takes no extended attributes or access lists here: "
                         << std::strerror(errno);
        // Set after the file is made, so that only the saves' new files inherit it.
        if (c.folder_default && setxattr(folder.c_str(), "system.posix_acl_default",
                                         folder_acl.data(), folder_acl.size(), 0) != 0)
            GTEST_SKIP() << "the file system takes no default access lists here: "
                         << std::strerror(errno);
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::string acl_before = attribute(path, "system.posix_acl_access");
        const std::string note_before = attribute(path, "user.kw_note");
        ASSERT_EQ(acl_before == "(none)", !c.file_list);
        const std::string text = settings_text(4, "new");
        for (const char* route : {"renamed over", ".bak copy", "in place"}) {
            SCOPED_TRACE(route);
            std::string saved = path;
            if (std::string(route) == ".bak copy") {
                prop_locked_file held;
                ASSERT_TRUE(held.open(path.c_str(), false)) << prop_io_reason();
                ASSERT_TRUE(held.copy_to(bak)) << prop_io_reason();
                saved = bak;
            } else {
                if (std::string(route) == "in place") {
                    ASSERT_EQ(link(path.c_str(), (folder + "/second-name.ddc").c_str()), 0);
                }
                ASSERT_EQ(prop_save_text(path.c_str(), text.data(), text.size()), 0);
                EXPECT_EQ(read_all(path), text);
            }
            struct stat after;
            ASSERT_EQ(stat(saved.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(attribute(saved, "user.kw_note"), note_before);
            EXPECT_EQ(attribute(saved, "system.posix_acl_access"), acl_before);
        }
    }
}

} // namespace
