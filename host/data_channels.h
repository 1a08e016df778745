#pragma once
// The host's data channels behind the child interfaces of the contract. Each keeps
// fixed-capacity storage that grows only when a larger value arrives, so that a steady graph
// allocates nothing per frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <a3d/sdk.h>

#include "host/texture.h"

namespace host {

// Value: a float, which is also its evaluation.
class ValueChannel : public Aco_FloatChannel {
public:
    explicit ValueChannel(float value = 0.0f);
    float GetFloat() noexcept override;
    void SetFloat(float value) noexcept override;
    // How many times SetFloat was called, the same value again included: a channel that wants
    // to know whether another wrote this Value compares two counts, whatever the value (NaN is
    // a value like any other).
    std::uint32_t Writes() const { return writes_; }

private:
    std::uint32_t writes_ = 0;
};

// Text: a NUL-terminated text, or none at all (null).
class TextChannel : public A3d_TextChannel {
public:
    TextChannel();
    explicit TextChannel(const char* text);

    const char* GetText() const noexcept override;
    void SetText(const char* text) noexcept override;
    // How many times SetText was called, the same text again included (the time stamp changes
    // only with the text).
    std::uint32_t Writes() const { return writes_; }

private:
    // Whether the held text equals `text` (the channel holds one).
    bool Holds(const char* text) const;

    // Bytes the storage keeps beyond a text's characters: its zero, and a word for Holds.
    static constexpr std::size_t heldSlack = 1 + sizeof(std::uint64_t);

    // The text with its terminating zero; longer than that when a longer text was held before.
    std::vector<char> storage_;
    std::size_t heldLength_ = 0;
    bool hasText_ = false;
    std::uint32_t writes_ = 0;
};

// Buffer: a byte string.
class BufferChannel : public A3d_BufferChannel {
public:
    BufferChannel();

    std::int32_t GetSize() const noexcept override;
    const std::uint8_t* GetData() const noexcept override;
    void SetData(const void* data, std::int32_t size) noexcept override;

private:
    static const std::uint8_t emptyBytes_[1];
    // The bytes; longer than size_ when a larger value was held before.
    std::vector<std::uint8_t> storage_;
    std::int32_t size_ = 0;
};

// Value Vector: three floats.
class VectorChannel : public A3d_VectorChannel {
public:
    VectorChannel();
    A3d_Vector GetVector() const noexcept override;
    void SetVector(A3d_Vector vector) noexcept override;

private:
    A3d_Vector vector_{0.0f, 0.0f, 0.0f};
};

// Matrix: sixteen floats.
class MatrixChannel : public A3d_MatrixChannel {
public:
    MatrixChannel();
    A3d_Matrix GetMatrix() const noexcept override;
    void SetMatrix(const A3d_Matrix& matrix) noexcept override;

private:
    A3d_Matrix matrix_{};
};

// Texture: holds a Direct3D 9 texture object (or none) and one reference to it. Its own
// texture stand-in is what CreateTexture makes; any other texture object may be given to it.
class TextureChannel : public A3d_TextureChannel {
public:
    TextureChannel();
    TextureChannel(const TextureChannel&) = delete;
    TextureChannel& operator=(const TextureChannel&) = delete;
    ~TextureChannel() override;

    IDirect3DTexture9* GetTexture() const noexcept override;
    D3DSURFACE_DESC GetLevelDesc(std::uint32_t level) const noexcept override;

    // Gives the channel a new texture of the stand-in, replacing and releasing any previous one.
    Texture* CreateTexture(std::int32_t width, std::int32_t height, D3DFORMAT format = D3DFMT_A8R8G8B8);
    // The same with a stand-in made elsewhere with `new` (a test's, say), whose one reference
    // the channel now holds; null takes the texture away.
    Texture* AdoptTexture(Texture* texture);
    // The same with any texture object, whose reference the channel takes over.
    void AdoptTexture(IDirect3DTexture9* texture);
    // Takes the texture away and releases it.
    void ReleaseTexture();
    // The texture when it is the stand-in (CreateTexture's or adopted as one), else null.
    Texture* StandIn() const { return standIn_; }

    // The checked cast for the host's own code: every Texture channel of this host is one of
    // these.
    static TextureChannel* From(A3d_Channel* channel) {
        return static_cast<TextureChannel*>(A3d_As<A3d_TextureChannel>(channel));
    }

private:
    IDirect3DTexture9* texture_ = nullptr;
    Texture* standIn_ = nullptr;
};

// The type records of the host's data channels.
const ChannelType& ValueChannelType();
const ChannelType& TextChannelType();
const ChannelType& BufferChannelType();
const ChannelType& VectorChannelType();
const ChannelType& MatrixChannelType();
const ChannelType& TextureChannelType();

}  // namespace host
