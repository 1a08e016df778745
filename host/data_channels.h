#pragma once
// The host's data channels behind the child interfaces of the contract. Each keeps
// fixed-capacity storage that grows only when a larger value arrives, so that a steady graph
// allocates nothing per frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <a3d/sdk.h>

#include "host/texture.h"

namespace host {

// Value: a float, which is also its evaluation.
class A3D_API ValueChannel : public Aco_FloatChannel {
public:
    explicit ValueChannel(float value = 0.0f);
    float GetFloat() override;
};

// Text: a NUL-terminated text, or none at all (null).
class A3D_API TextChannel : public A3d_TextChannel {
public:
    TextChannel();
    explicit TextChannel(const char* text);

    const char* GetText() const override;
    void SetText(const char* text) override;

private:
    // Whether the held text equals `text` (the channel holds one).
    bool Holds(const char* text) const;

    // The text with its terminating zero; longer than that when a longer text was held before.
    std::vector<char> storage_;
    std::size_t heldLength_ = 0;
    bool hasText_ = false;
};

// Buffer: a byte string.
class A3D_API BufferChannel : public A3d_BufferChannel {
public:
    BufferChannel();

    std::int32_t GetSize() const override;
    const std::uint8_t* GetData() const override;
    void SetData(const void* data, std::int32_t size) override;

private:
    static const std::uint8_t emptyBytes_[1];
    // The bytes; longer than size_ when a larger value was held before.
    std::vector<std::uint8_t> storage_;
    std::int32_t size_ = 0;
};

// Value Vector: three floats.
class A3D_API VectorChannel : public A3d_VectorChannel {
public:
    VectorChannel();
    A3d_Vector GetVector() const override;
    void SetVector(A3d_Vector vector) override;

private:
    A3d_Vector vector_{0.0f, 0.0f, 0.0f};
};

// Matrix: sixteen floats.
class A3D_API MatrixChannel : public A3d_MatrixChannel {
public:
    MatrixChannel();
    A3d_Matrix GetMatrix() const override;
    void SetMatrix(const A3d_Matrix& matrix) override;

private:
    A3d_Matrix matrix_{};
};

// Texture: holds a texture object of the stand-in (or none), which it owns.
class A3D_API TextureChannel : public A3d_TextureChannel {
public:
    TextureChannel();
    TextureChannel(const TextureChannel&) = delete;
    TextureChannel& operator=(const TextureChannel&) = delete;
    ~TextureChannel() override;

    Texture* GetTexture() const override;
    TextureSurfaceDesc GetLevelDesc(std::uint32_t level) const override;

    // Gives the channel a new texture, replacing and freeing any previous one.
    Texture* CreateTexture(std::int32_t width, std::int32_t height, TextureFormat format = textureFormatA8R8G8B8);
    // The same with a texture made elsewhere with `new` (a test's, say), which the channel now
    // owns; null takes the texture away.
    Texture* AdoptTexture(Texture* texture);
    // Takes the texture away and frees it.
    void ReleaseTexture();

    // The checked cast for the host's own code: every Texture channel of this host is one of
    // these.
    static TextureChannel* From(A3d_Channel* channel) {
        return static_cast<TextureChannel*>(A3d_TextureChannel::From(channel));
    }

private:
    std::unique_ptr<Texture> texture_;
};

// The type records of the host's data channels.
A3D_API const ChannelType& ValueChannelType();
A3D_API const ChannelType& TextChannelType();
A3D_API const ChannelType& BufferChannelType();
A3D_API const ChannelType& VectorChannelType();
A3D_API const ChannelType& MatrixChannelType();
A3D_API const ChannelType& TextureChannelType();

}  // namespace host
