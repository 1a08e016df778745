// Plug-ins that trespass on the host in the way PROBE says, each linked without the kit's
// check, as a careless or clever author might build them:
//   PrivateNode  binds the host's private entry by its hidden symbol version (.symver)
//   LooksUp      looks the private entry up at run time (dlvsym) and reports what it got
//   Borrower     uses libpng's png_access_version_number without linking libpng
//   Newer        built against headers of a later SDK than the host's (NEWER_SDK)
// Each is a value channel whose GetFloat gives 1 when it reached what it reached for.
#include <dlfcn.h>

#include <cstring>
#include <new>

#include <a3d/sdk.h>

#define STRING2(x) #x
#define STRING(x) STRING2(x)

extern "C" const void* private_entry_reference();
extern "C" unsigned png_access_version_number();
#if PROBE_PrivateNode
__asm__(".symver private_entry_reference, A3dHostPrivateInterface@HIGHPOLY_PRIVATE");
#endif

namespace {
ChannelType typeRecord;
}

class A3D_PLUGIN_API Probe : public Aco_FloatChannel {
public:
    Probe();
    Probe(const Probe& other);
    Probe& operator=(const Probe& other);
    ~Probe() override;
    float GetFloat() noexcept override;
};

Probe::Probe() { SetChannelName(STRING(PROBE)); }
Probe::Probe(const Probe& other) = default;
Probe& Probe::operator=(const Probe& other) = default;
Probe::~Probe() = default;

float Probe::GetFloat() noexcept {
#if PROBE_PrivateNode
    currentValue = private_entry_reference() ? 1.0f : 0.0f;
#elif PROBE_LooksUp
    using Entry = const void* (*)();
    auto entry = reinterpret_cast<Entry>(dlvsym(RTLD_DEFAULT, "A3dHostPrivateInterface", "HIGHPOLY_PRIVATE"));
    currentValue = entry && entry() ? 1.0f : 0.0f;
#elif PROBE_Borrower
    currentValue = png_access_version_number() ? 1.0f : 0.0f;
#else
    currentValue = 1.0f;
#endif
    return currentValue;
}

extern "C" A3D_PLUGIN_API ChannelType* GetType() {
    std::memset(typeRecord.typeName, 0, sizeof typeRecord.typeName);
    std::strcpy(typeRecord.typeName, STRING(PROBE));
    typeRecord.typeGuid = GUID{0x2C0FFEE0, 0x5A5A, 0x4B4B, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, PROBE_NUMBER}};
    typeRecord.baseTypeGuid = valueTypeGuid;
    typeRecord.hostWords[2] = 1;
    return &typeRecord;
}

extern "C" A3D_PLUGIN_API A3d_Channel* InitDLL() { return new (std::nothrow) Probe(); }
