// The fuzz input read front to back as bytes, words, doubles and texts, shared by the targets.
#ifndef FUZZ_INPUT_H
#define FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <string>
#include <unistd.h>

// Reads the fuzz input front to back; zeros once it is used up.
struct reader {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    int32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | byte();
        return static_cast<int32_t>(value);
    }
    double number() {
        double value;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void fill(void* target, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) static_cast<uint8_t*>(target)[i] = byte();
    }
    // Null, or a text of up to 15 bytes (no NUL inside).
    char* text() {
        const uint8_t length = byte();
        if (length >= 240) return nullptr;
        std::string text;
        for (int i = 0; i < length % 16; ++i) text.push_back(static_cast<char>(byte() | 1));
        return strdup(text.c_str());
    }
};

// A file of this process's own that holds each input in turn, for the targets that read files:
// made with mkstemp (a fresh name no one else can have prepared) in /dev/shm where it can be
// written (no disk traffic), else /tmp, and written through its own descriptor; removed at exit.
class input_file {
public:
    explicit input_file(const char* name) {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(folder) + "/kw-fuzz-" + name + "-XXXXXX";
        fd_ = mkstemp(&pattern[0]);
        if (fd_ < 0) std::abort();
        path_ = pattern;
    }
    ~input_file() {
        unlink(path_.c_str());
        close(fd_);
    }
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // Makes the file hold exactly the input; aborts when it cannot.
    const std::string& hold(const uint8_t* data, size_t size) {
        if (ftruncate(fd_, 0) != 0) std::abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        return path_;
    }

private:
    int fd_ = -1;
    std::string path_;
};

#endif
