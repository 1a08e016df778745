#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/persistence.h"

// The host's persistence files. A file is a header ("A3DF" and a format version) followed by
// chunks; each chunk is a four-letter tag, a 32-bit little-endian byte count and that many bytes.
// Writing collects the bytes and puts the file on disk at Close; reading takes the whole file at
// open and checks every read against what is left, so a truncated or foreign file reads as a
// failure, never past its end.

namespace host {

class FileSaver final : public A3dFileSaver {
public:
    // Opens `path` for writing; IsOpen tells whether it worked.
    explicit FileSaver(const char* path);
    ~FileSaver();
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    bool IsOpen() const override { return file_ != nullptr; }
    void BeginChunk(const char (&tag)[5]) override;
    void EndChunk() override;
    void WriteBytes(const void* data, std::size_t size) override;
    void WriteU32(std::uint32_t value) override;
    void WriteString(const char* text) override;

    // Writes everything to disk and closes; true when all of it reached the file.
    bool Close();

private:
    void* file_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> openChunks_;
};

class FileLoader final : public A3dFileLoader {
public:
    // Reads the whole of `path`; IsOpen is false when it cannot be read or is not a host file.
    explicit FileLoader(const char* path);
    ~FileLoader() = default;
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    bool IsOpen() const override { return open_; }
    // True once any read has failed; every later read fails too.
    bool Failed() const { return failed_; }

    bool BeginChunk(const char (&tag)[5]) override;
    bool EndChunk() override;
    bool ReadBytes(void* out, std::size_t size) override;
    bool ReadU32(std::uint32_t& value) override;
    bool ReadString(char* out, std::size_t capacity) override;

private:
    bool Take(std::size_t size, const std::uint8_t*& where);

    bool open_ = false;
    bool failed_ = false;
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::vector<std::size_t> chunkEnds_;
};

}  // namespace host
