#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/a3d_channel.h"
#include "host/aco_float_channel.h"
#include "host/host_api.h"
#include "host/texture.h"

// The host's data channels. Each keeps fixed-capacity storage that grows only when a larger value
// arrives, so that a steady graph allocates nothing per frame. Every "set" copies at once; every
// "From" is the host's checked cast, giving null for a channel of another kind.

// Value: a float.
class HOST_API A3d_ValueChannel : public Aco_FloatChannel {
public:
    explicit A3d_ValueChannel(float value = 0.0f);
    // A Value channel's evaluation is its current value.
    float GetFloat() override { return currentValue; }
};

// Text: a NUL-terminated text, or none at all (null), with a time stamp that changes whenever
// the text does.
class HOST_API A3d_TextChannel : public A3d_Channel {
public:
    A3d_TextChannel();
    explicit A3d_TextChannel(const char* text);

    // The current text, or null when there is none; valid until the next SetText.
    const char* GetText() const { return hasText_ ? storage_.data() : nullptr; }
    // Copies `text` (null: no text). Setting the text it already has changes nothing.
    void SetText(const char* text) {
        // A steady graph sets the same text frame after frame: that case stays in line.
        if (text && hasText_ && Holds(text)) return;
        ReplaceText(text);
    }

    static A3d_TextChannel* From(A3d_Channel* channel) {
        return channel && channel->Offers(TextInterface) ? static_cast<A3d_TextChannel*>(channel) : nullptr;
    }

private:
    // Whether the current text equals `text`, for a channel that has one. A short text is
    // compared in line against the held characters, all non-zero: a shorter `text` differs at
    // its zero byte, so it is never read past its end. A longer one goes to strcmp.
    bool Holds(const char* text) const {
        if (heldLength_ > inlineCompare_) return HoldsLong(text);
        const char* held = storage_.data();
        for (std::size_t i = 0; i < heldLength_; ++i)
            if (text[i] != held[i]) return false;
        return text[heldLength_] == '\0';
    }
    bool HoldsLong(const char* text) const;
    void ReplaceText(const char* text);

    static constexpr std::size_t inlineCompare_ = 32;
    std::vector<char> storage_;
    std::size_t heldLength_ = 0;
    bool hasText_ = false;
};

// Buffer: a byte string.
class HOST_API A3d_BufferChannel : public A3d_Channel {
public:
    A3d_BufferChannel();

    std::int32_t GetSize() const { return size_; }
    // The bytes, readable for GetSize() bytes; never null. Valid until the next SetData.
    const std::uint8_t* GetData() const { return storage_.empty() ? emptyBytes_ : storage_.data(); }
    // Copies `size` bytes from `data` (which may lie inside this buffer). A negative size, or
    // null data, empties the buffer.
    void SetData(const void* data, std::int32_t size);

    static A3d_BufferChannel* From(A3d_Channel* channel) {
        return channel && channel->Offers(BufferInterface) ? static_cast<A3d_BufferChannel*>(channel) : nullptr;
    }

private:
    static const std::uint8_t emptyBytes_[1];
    std::vector<std::uint8_t> storage_;
    std::int32_t size_ = 0;
};

// Three floats x, y, z.
struct A3d_Vector {
    float x;
    float y;
    float z;
};

class HOST_API A3d_VectorChannel : public A3d_Channel {
public:
    A3d_VectorChannel();
    A3d_Vector GetVector() const { return vector_; }
    void SetVector(A3d_Vector vector) { vector_ = vector; }

    static A3d_VectorChannel* From(A3d_Channel* channel) {
        return channel && channel->Offers(VectorInterface) ? static_cast<A3d_VectorChannel*>(channel) : nullptr;
    }

private:
    A3d_Vector vector_{0.0f, 0.0f, 0.0f};
};

// Sixteen floats in the host's order.
struct A3d_Matrix {
    float m[16];
};

class HOST_API A3d_MatrixChannel : public A3d_Channel {
public:
    A3d_MatrixChannel();
    A3d_Matrix GetMatrix() const { return matrix_; }
    void SetMatrix(const A3d_Matrix& matrix) { matrix_ = matrix; }

    static A3d_MatrixChannel* From(A3d_Channel* channel) {
        return channel && channel->Offers(MatrixInterface) ? static_cast<A3d_MatrixChannel*>(channel) : nullptr;
    }

private:
    A3d_Matrix matrix_{};
};

// Texture: holds the texture object (or none).
class HOST_API A3d_TextureChannel : public A3d_Channel {
public:
    A3d_TextureChannel();
    ~A3d_TextureChannel() override;

    // The texture object, or null when the channel has none. The channel owns it.
    A3d_Texture* GetTexture() const { return texture_.get(); }
    // The description of `level` of the texture; all zero without a texture or for another level.
    TextureSurfaceDesc GetLevelDesc(std::uint32_t level) const;

    // Host side: gives the channel a new texture (replacing and freeing any previous one), or
    // takes it away.
    A3d_Texture* CreateTexture(std::int32_t width, std::int32_t height, TextureFormat format = textureFormatA8R8G8B8);
    void ReleaseTexture();

    static A3d_TextureChannel* From(A3d_Channel* channel) {
        return channel && channel->Offers(TextureInterface) ? static_cast<A3d_TextureChannel*>(channel) : nullptr;
    }

private:
    std::unique_ptr<A3d_Texture> texture_;
};

// The type records of the host's data channels.
HOST_API const ChannelType& ValueChannelType();
HOST_API const ChannelType& TextChannelType();
HOST_API const ChannelType& BufferChannelType();
HOST_API const ChannelType& VectorChannelType();
HOST_API const ChannelType& MatrixChannelType();
HOST_API const ChannelType& TextureChannelType();
