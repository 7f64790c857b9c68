// Checks shared by the tests that plant odd files under a settings name: what was planted is
// still there as it was.
#ifndef SPECIAL_FILES_H
#define SPECIAL_FILES_H

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

// `folder`/null.ddc is still a link (to /dev/null, still a character device) and
// `folder`/fifo.ddc still a FIFO: nothing replaced them with a regular file.
inline void expect_planted_files_intact(const std::string& folder) {
    struct stat st;
    ASSERT_EQ(lstat((folder + "/null.ddc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(lstat((folder + "/fifo.ddc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

#endif
