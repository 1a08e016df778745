#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include <a3d/api.h>

// The host's persistence files. A file is a header ("A3DF" and a format version) followed by
// chunks; each chunk is a four-letter tag, a 32-bit little-endian byte count and that many bytes.
// Writing collects the bytes and puts the file on disk at Close; reading takes the whole file at
// open and checks every read against what is left, so a truncated or foreign file reads as a
// failure, never past its end.

class A3D_API A3dFileSaver {
public:
    // Opens `path` for writing; IsOpen tells whether it worked.
    explicit A3dFileSaver(const char* path);
    ~A3dFileSaver();
    A3dFileSaver(const A3dFileSaver&) = delete;
    A3dFileSaver& operator=(const A3dFileSaver&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    // Starts a chunk with a four-letter tag; EndChunk fills in its byte count.
    void BeginChunk(const char (&tag)[5]);
    void EndChunk();
    void WriteBytes(const void* data, std::size_t size);
    void WriteU32(std::uint32_t value);
    // A length (u32) followed by the characters, without a terminating zero.
    void WriteString(const char* text);

    // Writes everything to disk and closes; true when all of it reached the file.
    bool Close();

private:
    void* file_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> openChunks_;
};

class A3D_API A3dFileLoader {
public:
    // Reads the whole of `path`; IsOpen is false when it cannot be read or is not a host file.
    explicit A3dFileLoader(const char* path);

    bool IsOpen() const { return open_; }
    // True once any read has failed; every later read fails too.
    bool Failed() const { return failed_; }

    // Enters the next chunk if it has `tag` and fits in the file; reads are then bounded by it.
    bool BeginChunk(const char (&tag)[5]);
    // Skips whatever the current chunk still holds and returns to the enclosing level.
    bool EndChunk();
    bool ReadBytes(void* out, std::size_t size);
    bool ReadU32(std::uint32_t& value);
    // Reads a string written by WriteString into `out`, NUL-terminated; one of `capacity`
    // characters or more fails the read.
    bool ReadString(char* out, std::size_t capacity);

private:
    bool Take(std::size_t size, const std::uint8_t*& where);

    bool open_ = false;
    bool failed_ = false;
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::vector<std::size_t> chunkEnds_;
};
