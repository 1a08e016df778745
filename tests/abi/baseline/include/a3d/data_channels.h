#pragma once
// What a plug-in sees of the host's Text, Buffer, Value Vector and Matrix children. Only the
// host creates such channels, and only the host ends them (their destructors are protected); a
// plug-in reaches them through its slots, each child of a slot of such a type being of that type,
// or through the checked cast A3d_As, which gives null for a channel of another kind. Every "set"
// copies at once, so the caller's data need live only for the call. The operations are virtual,
// appended behind A3d_Channel's in the order given here, so a plug-in links none of them; like
// A3d_Channel's, they come on the host's thread and never throw.
#include <stdint.h>

#include "a3d/api.h"
#include "a3d/channel.h"

// A NUL-terminated text, or none at all, with a time stamp (GetTimeStamp) that changes whenever
// the text does.
class A3d_TextChannel : public A3d_Channel {
public:
    // The current text, or null when there is none. The host owns it; valid until the next
    // SetText of this channel.
    virtual const char* GetText() const noexcept = 0;
    // Copies `text` (null: no text). Setting the text the channel already has changes nothing,
    // its time stamp included. Out of memory, the channel holds no text.
    virtual void SetText(const char* text) noexcept = 0;

protected:
    A3d_TextChannel() = default;
    ~A3d_TextChannel() override = default;
};

// A byte string.
class A3d_BufferChannel : public A3d_Channel {
public:
    // The byte count, 0 or more.
    virtual int32_t GetSize() const noexcept = 0;
    // The bytes, readable for GetSize() bytes; never null. The host owns them; valid until the
    // next SetData of this channel.
    virtual const uint8_t* GetData() const noexcept = 0;
    // Copies `size` bytes from `data`, which may lie inside this very buffer. A size of 0 or
    // less, or null data, leaves the buffer empty; so does running out of memory.
    virtual void SetData(const void* data, int32_t size) noexcept = 0;

protected:
    A3d_BufferChannel() = default;
    ~A3d_BufferChannel() override = default;
};

// Three floats x, y, z.
struct A3d_Vector {
    float x;
    float y;
    float z;
};

class A3d_VectorChannel : public A3d_Channel {
public:
    // The three floats, by value.
    virtual A3d_Vector GetVector() const noexcept = 0;
    // Keeps a copy of the three floats.
    virtual void SetVector(A3d_Vector vector) noexcept = 0;

protected:
    A3d_VectorChannel() = default;
    ~A3d_VectorChannel() override = default;
};

// Sixteen floats in the host's order.
struct A3d_Matrix {
    float m[16];
};

class A3d_MatrixChannel : public A3d_Channel {
public:
    // The sixteen floats, by value.
    virtual A3d_Matrix GetMatrix() const noexcept = 0;
    // Copies the sixteen floats `matrix` holds; `matrix` need live only for the call.
    virtual void SetMatrix(const A3d_Matrix& matrix) noexcept = 0;

protected:
    A3d_MatrixChannel() = default;
    ~A3d_MatrixChannel() override = default;
};

template <>
struct A3d_InterfaceType<A3d_TextChannel> {
    static const GUID& Guid() noexcept { return textTypeGuid; }
};

template <>
struct A3d_InterfaceType<A3d_BufferChannel> {
    static const GUID& Guid() noexcept { return bufferTypeGuid; }
};

template <>
struct A3d_InterfaceType<A3d_VectorChannel> {
    static const GUID& Guid() noexcept { return vectorTypeGuid; }
};

template <>
struct A3d_InterfaceType<A3d_MatrixChannel> {
    static const GUID& Guid() noexcept { return matrixTypeGuid; }
};
