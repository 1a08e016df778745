// A plug-in on a C++ library of its own (clang's libc++, linked in and hidden by the author's
// kit): every evaluation throws an exception built from a std::string, catches it, keeps it as a
// std::exception_ptr across evaluations, rethrows and catches it again, and returns the length of
// its message. Its exceptions and type information never meet the host's C++ library.
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include <a3d/sdk.h>

namespace {
constexpr GUID throwerTypeGuid{0x2D7E4C61, 0x5B0A, 0x4F3E, {0x8C, 0x19, 0x6A, 0x52, 0xE0, 0x3B, 0x74, 0xD8}};
ChannelType typeRecord;
}  // namespace

class A3D_PLUGIN_API Thrower : public Aco_FloatChannel {
public:
    Thrower();
    Thrower(const Thrower& other);
    Thrower& operator=(const Thrower& other);
    ~Thrower() override;
    float GetFloat() noexcept override;

private:
    std::exception_ptr kept;
    int evaluations = 0;
};

Thrower::Thrower() {
    SetChannelName("Thrower");
    ChildCreation output;
    std::strcpy(output.childType.typeName, "Value");
    output.childType.typeGuid = valueTypeGuid;
    output.childIndex = 0;
    std::strcpy(output.description, "OUT the length of the message caught");
    SetChildCreateType(output, 0);
}

Thrower::Thrower(const Thrower& other) = default;
Thrower& Thrower::operator=(const Thrower& other) = default;
Thrower::~Thrower() = default;

float Thrower::GetFloat() noexcept {
    std::size_t length = 0;
    try {
        try {
            throw std::runtime_error("thrown in evaluation " + std::to_string(++evaluations));
        } catch (...) {
            kept = std::current_exception();
        }
        std::rethrow_exception(kept);
    } catch (const std::exception& caught) {
        length = std::strlen(caught.what());
    }
    if (A3d_Channel* output = GetChildFromLinkPosition(0, 0)) static_cast<Aco_FloatChannel*>(output)->SetFloat(static_cast<float>(length));
    return currentValue = static_cast<float>(length);
}

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
    std::memset(typeRecord.typeName, 0, sizeof typeRecord.typeName);
    std::strcpy(typeRecord.typeName, "Thrower");
    typeRecord.typeGuid = throwerTypeGuid;
    typeRecord.baseTypeGuid = valueTypeGuid;
    typeRecord.hostWords[2] = 1;
    typeRecord.hostWords[4] = 0;
    return &typeRecord;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() {
#if defined(ESCAPE_FROM_INITDLL)
    // The fault a host must survive or at least name: an exception of this C++ library leaving
    // an entry point.
    throw std::runtime_error("escaped from InitDLL");
#endif
    try {
        return new (std::nothrow) Thrower();
    } catch (...) {
        return nullptr;
    }
}
