/*
 * Saves and loads a binary file of nested chunks, each a 4-byte tag, a 32-bit size and the
 * content, behind a magic and a version. The saver collects everything in memory and writes it out
 * in Close, because a chunk's size is known only after its content. The loader reads the whole
 * file in its constructor and then moves a position through the bytes. Both keep a stack of open
 * chunks, so chunks must be ended innermost first. Once a read has failed in the loader, later
 * reads fail too.
 */
#include "host/file_io.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr char fileMagic[4] = {'A', '3', 'D', 'F'};
constexpr std::uint32_t fileVersion = 1;

// Stores the lowest byte first on any machine: 0x01020304 becomes 04 03 02 01. The four bytes must
// already exist.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

namespace host {

FileSaver::FileSaver(const char* path) {
    file_ = path ? std::fopen(path, "wb") : nullptr;
    WriteBytes(fileMagic, sizeof fileMagic);
    WriteU32(fileVersion);
}

FileSaver::~FileSaver() { Close(); }

void FileSaver::BeginChunk(const char (&tag)[5]) {
    WriteBytes(tag, 4);
    // Remembers the offset of the size field, which holds 0 until EndChunk fills it in; an offset
    // stays valid when the vector reallocates.
    openChunks_.push_back(bytes_.size());
    WriteU32(0);
}

void FileSaver::EndChunk() {
    if (openChunks_.empty()) return;
    std::size_t at = openChunks_.back();
    openChunks_.pop_back();
    // The size leaves out its own field: with the field at 12 and the bytes ending at 26, it is 26
    // - 12 - 4 = 10.
    PutU32(bytes_, at, static_cast<std::uint32_t>(bytes_.size() - at - 4));
}

void FileSaver::WriteBytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void FileSaver::WriteU32(std::uint32_t value) {
    std::size_t at = bytes_.size();
    bytes_.resize(at + 4);
    PutU32(bytes_, at, value);
}

void FileSaver::WriteString(const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    WriteU32(static_cast<std::uint32_t>(length));
    WriteBytes(text, length);
}

bool FileSaver::Close() {
    if (!file_) return false;
    while (!openChunks_.empty()) EndChunk();
    auto* f = static_cast<std::FILE*>(file_);
    bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    // Closing flushes buffered bytes and can fail too; it comes first in the expression so that it
    // also runs after a short write.
    ok = std::fclose(f) == 0 && ok;
    file_ = nullptr;
    return ok;
}

FileLoader::FileLoader(const char* path) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return;
    std::uint8_t block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes_.insert(bytes_.end(), block, block + got);
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return;
    char magic[4];
    std::uint32_t version = 0;
    open_ = ReadBytes(magic, 4) && std::memcmp(magic, fileMagic, 4) == 0 && ReadU32(version) && version == fileVersion;
    if (!open_) failed_ = true;
}

bool FileLoader::Take(std::size_t size, const std::uint8_t*& where) {
    std::size_t limit = chunkEnds_.empty() ? bytes_.size() : chunkEnds_.back();
    // Testing the position first keeps the subtraction from wrapping, and subtracting avoids an
    // overflow in position plus size. With limit 20 and position 16, a size of 5 fails and the
    // position stays.
    if (failed_ || position_ > limit || size > limit - position_) {
        failed_ = true;
        return false;
    }
    where = bytes_.data() + position_;
    position_ += size;
    return true;
}

bool FileLoader::ReadBytes(void* out, std::size_t size) {
    const std::uint8_t* where = nullptr;
    if (!Take(size, where)) return false;
    if (size) std::memcpy(out, where, size);
    return true;
}

bool FileLoader::ReadU32(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    value = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
    return true;
}

bool FileLoader::ReadString(char* out, std::size_t capacity) {
    std::uint32_t length = 0;
    if (!ReadU32(length)) return false;
    // One byte is kept for the terminating zero, so a capacity of 8 takes at most 7 characters.
    if (length >= capacity) {
        failed_ = true;
        return false;
    }
    const std::uint8_t* where = nullptr;
    if (!Take(length, where)) return false;
    if (length) std::memcpy(out, where, length);
    out[length] = '\0';
    return true;
}

bool FileLoader::BeginChunk(const char (&tag)[5]) {
    char found[4];
    std::uint32_t size = 0;
    if (!open_ || !ReadBytes(found, 4) || !ReadU32(size)) return false;
    std::size_t limit = chunkEnds_.empty() ? bytes_.size() : chunkEnds_.back();
    if (std::memcmp(found, tag, 4) != 0 || size > limit - position_) {
        failed_ = true;
        return false;
    }
    chunkEnds_.push_back(position_ + size);
    return true;
}

bool FileLoader::EndChunk() {
    if (chunkEnds_.empty() || failed_) return false;
    // Jumps to the chunk's end wherever reading stopped, so unread content is skipped.
    position_ = chunkEnds_.back();
    chunkEnds_.pop_back();
    return true;
}

}  // namespace host
