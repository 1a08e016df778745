#include "host/data_channels.h"

#include <cstring>

#include "host/type_records.h"


const ChannelType& ValueChannelType() {
    static const ChannelType t = MakeHostType("Value", valueTypeGuid, valueTypeGuid);
    return t;
}
const ChannelType& TextChannelType() {
    static const ChannelType t = MakeHostType("Text", textTypeGuid, textTypeGuid);
    return t;
}
const ChannelType& BufferChannelType() {
    static const ChannelType t = MakeHostType("Buffer", bufferTypeGuid, bufferTypeGuid);
    return t;
}
const ChannelType& VectorChannelType() {
    static const ChannelType t = MakeHostType("Value Vector", vectorTypeGuid, vectorTypeGuid);
    return t;
}
const ChannelType& MatrixChannelType() {
    static const ChannelType t = MakeHostType("Matrix", matrixTypeGuid, matrixTypeGuid);
    return t;
}
const ChannelType& TextureChannelType() {
    static const ChannelType t = MakeHostType("Texture", textureTypeGuid, textureTypeGuid);
    return t;
}

A3d_ValueChannel::A3d_ValueChannel(float value) {
    SetChannelInterfaceType(ValueChannelType());
    SetChannelName("Value");
    currentValue = value;
}

A3d_TextChannel::A3d_TextChannel() {
    AddInterface(TextInterface);
    SetChannelInterfaceType(TextChannelType());
    SetChannelName("Text");
    SetTimeStamp(NextTimeStamp());
}

A3d_TextChannel::A3d_TextChannel(const char* text) : A3d_TextChannel() { SetText(text); }

bool A3d_TextChannel::HoldsLong(const char* text) const { return std::strcmp(text, storage_.data()) == 0; }

// Reached only when the text changes: SetText has compared it already.
void A3d_TextChannel::ReplaceText(const char* text) {
    if (!text) {
        if (hasText_) {
            hasText_ = false;
            SetTimeStamp(NextTimeStamp());
        }
        return;
    }
    std::size_t length = std::strlen(text);
    if (length + 1 > storage_.size()) {
        // Grow into new storage first: `text` may lie inside the old one.
        std::vector<char> larger(length + 1);
        std::memcpy(larger.data(), text, length + 1);
        storage_.swap(larger);
    } else {
        std::memmove(storage_.data(), text, length + 1);
    }
    heldLength_ = length;
    hasText_ = true;
    SetTimeStamp(NextTimeStamp());
}

const std::uint8_t A3d_BufferChannel::emptyBytes_[1] = {0};

A3d_BufferChannel::A3d_BufferChannel() {
    AddInterface(BufferInterface);
    SetChannelInterfaceType(BufferChannelType());
    SetChannelName("Buffer");
}

void A3d_BufferChannel::SetData(const void* data, std::int32_t size) {
    if (!data || size <= 0) {
        size_ = 0;
        return;
    }
    std::size_t n = static_cast<std::size_t>(size);
    if (n > storage_.size()) {
        // Grow into new storage first: `data` may lie inside the old one.
        std::vector<std::uint8_t> larger(n);
        std::memcpy(larger.data(), data, n);
        storage_.swap(larger);
    } else {
        std::memmove(storage_.data(), data, n);
    }
    size_ = size;
}

A3d_VectorChannel::A3d_VectorChannel() {
    AddInterface(VectorInterface);
    SetChannelInterfaceType(VectorChannelType());
    SetChannelName("Value Vector");
}

A3d_MatrixChannel::A3d_MatrixChannel() {
    AddInterface(MatrixInterface);
    SetChannelInterfaceType(MatrixChannelType());
    SetChannelName("Matrix");
}

A3d_TextureChannel::A3d_TextureChannel() {
    AddInterface(TextureInterface);
    SetChannelInterfaceType(TextureChannelType());
    SetChannelName("Texture");
}

A3d_TextureChannel::~A3d_TextureChannel() = default;

TextureSurfaceDesc A3d_TextureChannel::GetLevelDesc(std::uint32_t level) const {
    if (!texture_) return TextureSurfaceDesc{};
    return texture_->GetLevelDesc(level);
}

A3d_Texture* A3d_TextureChannel::CreateTexture(std::int32_t width, std::int32_t height, TextureFormat format) {
    texture_ = std::make_unique<A3d_Texture>(width, height, format);
    return texture_.get();
}

void A3d_TextureChannel::ReleaseTexture() { texture_.reset(); }
