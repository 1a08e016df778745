#pragma once
// The host's types that a plug-in only passes on (the SDK declares their names alone): its
// persistence files, the list of run-time libraries of DoDependencyInit and the channel group of
// LoadChannel. HighPoly's channel operations use them through these interfaces; the host's own
// programs make the files, lists and groups (host/file_io.h, host/lists.h).
#include <cstddef>
#include <cstdint>

#include <a3d/sdk.h>

class A3dFileSaver {
public:
    // Whether the file could be opened for writing.
    virtual bool IsOpen() const = 0;
    // Starts a chunk with a four-letter tag; EndChunk fills in its byte count.
    virtual void BeginChunk(const char (&tag)[5]) = 0;
    virtual void EndChunk() = 0;
    virtual void WriteBytes(const void* data, std::size_t size) = 0;
    virtual void WriteU32(std::uint32_t value) = 0;
    // A length (u32) followed by the characters, without a terminating zero.
    virtual void WriteString(const char* text) = 0;

protected:
    ~A3dFileSaver() = default;
};

class A3dFileLoader {
public:
    virtual bool IsOpen() const = 0;
    // Enters the next chunk if it has `tag` and fits in the file; reads are then bounded by it.
    virtual bool BeginChunk(const char (&tag)[5]) = 0;
    // Skips whatever the current chunk still holds and returns to the enclosing level.
    virtual bool EndChunk() = 0;
    virtual bool ReadBytes(void* out, std::size_t size) = 0;
    virtual bool ReadU32(std::uint32_t& value) = 0;
    // Reads a string written by WriteString into `out`, NUL-terminated; one of `capacity`
    // characters or more fails the read.
    virtual bool ReadString(char* out, std::size_t capacity) = 0;

protected:
    ~A3dFileLoader() = default;
};

// A list of library names.
class A3d_List {
public:
    // Adds a copy of `name` (null as empty).
    virtual void Add(const char* name) = 0;

protected:
    ~A3d_List() = default;
};

// The group of channels a channel joins when it is loaded.
class A3d_ChannelGroup {
public:
    virtual void Add(A3d_Channel* channel) = 0;

protected:
    ~A3d_ChannelGroup() = default;
};
