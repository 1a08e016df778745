#pragma once
// How a plug-in reaches the data of its children: the one file that knows the host's child
// interfaces. The host's operations on a child are given by what they mean (get a Text child's
// text, set a Buffer child's bytes, a Texture child's texture object); which class or call of the
// host carries each is the host's own declaration. Every such call the plug-ins make goes through
// the handles below, so building them against another host's headers means rewriting this file
// and nothing in the plug-ins.
//
// A handle is a child seen as one of the host's data types, empty (false) when the child is
// missing. It costs one pointer, holds no reference, and is good for the evaluation it was made
// in. Of takes a child of a slot of that very type: a slot names the host type it accepts and
// the host links nothing else there, so the child is taken as that type without asking. Checked
// is for a child of a slot that accepts any type: it asks the child's type record
// (GetChannelType) and is empty for a child of another type.
#include <cstdint>
#include <cstring>

#include <a3d/sdk.h>

namespace frame {

// Three floats x, y, z, and sixteen floats in the host's order, as the plug-ins keep them.
struct Vector3 {
    float x;
    float y;
    float z;
};
struct Matrix16 {
    float m[16];
};

// A Value child: evaluated for its value, or given one.
class ValueChild {
public:
    ValueChild() = default;
    static ValueChild Of(A3d_Channel* child) { return ValueChild(static_cast<Aco_FloatChannel*>(child)); }
    static ValueChild Checked(A3d_Channel* child) { return ValueChild(A3d_As<Aco_FloatChannel>(child)); }

    explicit operator bool() const { return channel_ != nullptr; }
    // Evaluates the child now and returns its value.
    float Evaluate() const { return channel_->GetFloat(); }
    // Stores `value` as the child's value.
    void Set(float value) const { channel_->SetFloat(value); }

private:
    explicit ValueChild(Aco_FloatChannel* channel) : channel_(channel) {}
    Aco_FloatChannel* channel_ = nullptr;
};

// A Text child: a NUL-terminated text or none, with a time stamp that changes with the text.
class TextChild {
public:
    TextChild() = default;
    static TextChild Of(A3d_Channel* child) { return TextChild(static_cast<A3d_TextChannel*>(child)); }
    static TextChild Checked(A3d_Channel* child) { return TextChild(A3d_As<A3d_TextChannel>(child)); }

    explicit operator bool() const { return channel_ != nullptr; }
    // The current text, or null when there is none; the host's, valid until the text changes.
    const char* Text() const { return channel_->GetText(); }
    // Copies `text` at once.
    void Set(const char* text) const { channel_->SetText(text); }
    std::uint32_t Stamp() const { return channel_->GetTimeStamp(); }

private:
    explicit TextChild(A3d_TextChannel* channel) : channel_(channel) {}
    A3d_TextChannel* channel_ = nullptr;
};

// A Buffer child: a byte string.
class BufferChild {
public:
    BufferChild() = default;
    static BufferChild Of(A3d_Channel* child) { return BufferChild(static_cast<A3d_BufferChannel*>(child)); }
    static BufferChild Checked(A3d_Channel* child) { return BufferChild(A3d_As<A3d_BufferChannel>(child)); }

    explicit operator bool() const { return channel_ != nullptr; }
    // The byte count, and the bytes, readable for that count; the host's, valid until they
    // change.
    std::int32_t Size() const { return channel_->GetSize(); }
    const std::uint8_t* Data() const { return channel_->GetData(); }
    // Copies `size` bytes at once.
    void Set(const void* bytes, std::int32_t size) const { channel_->SetData(bytes, size); }

private:
    explicit BufferChild(A3d_BufferChannel* channel) : channel_(channel) {}
    A3d_BufferChannel* channel_ = nullptr;
};

// A Value Vector child: three floats, by value.
class VectorChild {
public:
    VectorChild() = default;
    static VectorChild Of(A3d_Channel* child) { return VectorChild(static_cast<A3d_VectorChannel*>(child)); }
    static VectorChild Checked(A3d_Channel* child) { return VectorChild(A3d_As<A3d_VectorChannel>(child)); }

    explicit operator bool() const { return channel_ != nullptr; }
    Vector3 Get() const {
        const A3d_Vector v = channel_->GetVector();
        return Vector3{v.x, v.y, v.z};
    }
    void Set(const Vector3& v) const { channel_->SetVector(A3d_Vector{v.x, v.y, v.z}); }

private:
    explicit VectorChild(A3d_VectorChannel* channel) : channel_(channel) {}
    A3d_VectorChannel* channel_ = nullptr;
};

// A Matrix child: sixteen floats, by value.
class MatrixChild {
public:
    MatrixChild() = default;
    static MatrixChild Of(A3d_Channel* child) { return MatrixChild(static_cast<A3d_MatrixChannel*>(child)); }
    static MatrixChild Checked(A3d_Channel* child) { return MatrixChild(A3d_As<A3d_MatrixChannel>(child)); }

    explicit operator bool() const { return channel_ != nullptr; }
    Matrix16 Get() const {
        const A3d_Matrix held = channel_->GetMatrix();
        Matrix16 m;
        std::memcpy(m.m, held.m, sizeof m.m);
        return m;
    }
    void Set(const Matrix16& m) const {
        A3d_Matrix held;
        std::memcpy(held.m, m.m, sizeof held.m);
        channel_->SetMatrix(held);
    }

private:
    explicit MatrixChild(A3d_MatrixChannel* channel) : channel_(channel) {}
    A3d_MatrixChannel* channel_ = nullptr;
};

// A Texture child: its Direct3D 9 texture object, and the description of a level.
class TextureChild {
public:
    TextureChild() = default;
    static TextureChild Of(A3d_Channel* child) { return TextureChild(static_cast<A3d_TextureChannel*>(child)); }
    static TextureChild Checked(A3d_Channel* child) { return TextureChild(A3d_As<A3d_TextureChannel>(child)); }

    explicit operator bool() const { return channel_ != nullptr; }
    // The texture object or null; the child's, for this evaluation, and asked afresh each time
    // since anything that runs may replace it.
    IDirect3DTexture9* Texture() const { return channel_->GetTexture(); }
    // The description of `level`, by value; all zero without a texture.
    D3DSURFACE_DESC LevelDesc(std::uint32_t level) const { return channel_->GetLevelDesc(level); }

private:
    explicit TextureChild(A3d_TextureChannel* channel) : channel_(channel) {}
    A3d_TextureChannel* channel_ = nullptr;
};

}  // namespace frame
