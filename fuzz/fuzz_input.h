// The fuzz input read front to back as bytes, words, doubles and texts, shared by the targets.
#ifndef FUZZ_INPUT_H
#define FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
// in /dev/shm where it can be written (no disk traffic), else /tmp; removed at exit.
class input_file {
public:
    explicit input_file(const char* name) {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path_ = std::string(folder) + "/kw-fuzz-" + std::to_string(getpid()) + "-" + name;
    }
    ~input_file() { unlink(path_.c_str()); }
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // Makes the file hold exactly the input; aborts when it cannot.
    const std::string& hold(const uint8_t* data, size_t size) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
        return path_;
    }

private:
    std::string path_;
};

#endif
