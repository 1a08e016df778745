#include "host/data_channels.h"

#include <cstring>

#include "host/channel_ops.h"
#include "host/type_records.h"

namespace host {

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

ValueChannel::ValueChannel(float value) {
    SetChannelInterfaceType(ValueChannelType());
    SetChannelName("Value");
    currentValue = value;
}

float ValueChannel::GetFloat() noexcept { return currentValue; }

void ValueChannel::SetFloat(float value) noexcept {
    Aco_FloatChannel::SetFloat(value);
    ++writes_;
}

TextChannel::TextChannel() {
    SetChannelInterfaceType(TextChannelType());
    SetChannelName("Text");
    SetTimeStamp(NextTimeStamp());
}

TextChannel::TextChannel(const char* text) : TextChannel() { SetText(text); }

const char* TextChannel::GetText() const noexcept { return hasText_ ? storage_.data() : nullptr; }

void TextChannel::SetText(const char* text) noexcept {
    ++writes_;
    if (!text) {
        if (hasText_) {
            hasText_ = false;
            SetTimeStamp(NextTimeStamp());
        }
        return;
    }
    // A steady graph sets the same text frame after frame: that changes nothing.
    if (hasText_ && Holds(text)) return;
    const std::size_t length = std::strlen(text);
    // The storage keeps a word's worth of zeros behind the longest text it may hold, for the
    // comparison that reads it a word at a time.
    if (length + heldSlack > storage_.size()) {
        // Grow into new storage first: `text` may lie inside the old one. Out of memory, the
        // channel holds no text rather than the old one.
        std::vector<char> larger;
        try {
            larger.resize(length + heldSlack);
        } catch (...) {
            SetText(nullptr);
            return;
        }
        std::memcpy(larger.data(), text, length + 1);
        storage_.swap(larger);
    } else {
        std::memmove(storage_.data(), text, length + 1);
    }
    heldLength_ = length;
    hasText_ = true;
    SetTimeStamp(NextTimeStamp());
}

// The held text and `text` compared a word at a time where `text` is aligned to one: an aligned
// word lies within one page, so reading the word that holds a byte of `text` reads no memory
// that could be missing, though it may read past the end of `text` (where, short of its zero
// byte, the two differ anyway and the word is looked at byte by byte). The held text's words
// are read within its storage, which holds heldSlack bytes behind its longest text. The memory
// checkers would take the reads past `text`'s end for faults, so they leave this function out.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
bool TextChannel::Holds(const char* text) const {
    const char* held = storage_.data();
    std::size_t i = 0;
    for (; (reinterpret_cast<std::uintptr_t>(text + i) & (sizeof(std::uint64_t) - 1)) != 0; ++i) {
        if (text[i] != held[i]) return false;
        if (text[i] == '\0') return true;
    }
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    for (;; i += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::uint64_t heldWord;
        std::memcpy(&word, text + i, sizeof word);
        std::memcpy(&heldWord, held + i, sizeof heldWord);
        const bool hasZero = ((word - ones) & ~word & highs) != 0;
        if (word == heldWord && !hasZero) continue;
        for (std::size_t k = i; k < i + sizeof word; ++k) {
            if (text[k] != held[k]) return false;
            if (text[k] == '\0') return true;
        }
    }
}

const std::uint8_t BufferChannel::emptyBytes_[1] = {0};

BufferChannel::BufferChannel() {
    SetChannelInterfaceType(BufferChannelType());
    SetChannelName("Buffer");
}

std::int32_t BufferChannel::GetSize() const noexcept { return size_; }
const std::uint8_t* BufferChannel::GetData() const noexcept { return storage_.empty() ? emptyBytes_ : storage_.data(); }

void BufferChannel::SetData(const void* data, std::int32_t size) noexcept {
    if (!data || size <= 0) {
        size_ = 0;
        return;
    }
    const std::size_t n = static_cast<std::size_t>(size);
    if (n > storage_.size()) {
        // Grow into new storage first: `data` may lie inside the old one. Out of memory, the
        // buffer is left empty rather than holding the old bytes.
        std::vector<std::uint8_t> larger;
        try {
            larger.resize(n);
        } catch (...) {
            size_ = 0;
            return;
        }
        std::memcpy(larger.data(), data, n);
        storage_.swap(larger);
    } else {
        std::memmove(storage_.data(), data, n);
    }
    size_ = size;
}

VectorChannel::VectorChannel() {
    SetChannelInterfaceType(VectorChannelType());
    SetChannelName("Value Vector");
}
A3d_Vector VectorChannel::GetVector() const noexcept { return vector_; }
void VectorChannel::SetVector(A3d_Vector vector) noexcept { vector_ = vector; }

MatrixChannel::MatrixChannel() {
    SetChannelInterfaceType(MatrixChannelType());
    SetChannelName("Matrix");
}
A3d_Matrix MatrixChannel::GetMatrix() const noexcept { return matrix_; }
void MatrixChannel::SetMatrix(const A3d_Matrix& matrix) noexcept { matrix_ = matrix; }

TextureChannel::TextureChannel() {
    SetChannelInterfaceType(TextureChannelType());
    SetChannelName("Texture");
}

TextureChannel::~TextureChannel() { ReleaseTexture(); }

IDirect3DTexture9* TextureChannel::GetTexture() const noexcept { return texture_; }

D3DSURFACE_DESC TextureChannel::GetLevelDesc(std::uint32_t level) const noexcept {
    D3DSURFACE_DESC desc{};
    if (texture_ && texture_->GetLevelDesc(level, &desc) != D3D_OK) desc = D3DSURFACE_DESC{};
    return desc;
}

Texture* TextureChannel::CreateTexture(std::int32_t width, std::int32_t height, D3DFORMAT format) {
    return AdoptTexture(new Texture(width, height, format));
}

Texture* TextureChannel::AdoptTexture(Texture* texture) {
    AdoptTexture(static_cast<IDirect3DTexture9*>(texture));
    standIn_ = texture;
    return texture;
}

void TextureChannel::AdoptTexture(IDirect3DTexture9* texture) {
    ReleaseTexture();
    texture_ = texture;
}

void TextureChannel::ReleaseTexture() {
    IDirect3DTexture9* held = texture_;
    texture_ = nullptr;
    standIn_ = nullptr;
    if (held) held->Release();
}

}  // namespace host
