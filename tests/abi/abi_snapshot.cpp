// The ABI a plug-in compiled against the SDK's headers sees, as text: the SDK's version, every
// record's size and field offsets, the base classes' sizes and the sinks' places, the virtual
// table slot of every operation (as GCC's C++ ABI numbers them: the destructor takes two), the
// values of the enumerations and the GUIDs. tests/abi/baseline/sdk.txt holds the text of the last
// release; a difference is an ABI change (tests/abi/CMakeLists.txt).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <a3d/sdk.h>

namespace {

// Every number in the snapshot goes through here as one "label value" line in decimal, so a
// changed value alters exactly one line of the text.
void Line(const char* what, long value) { printf("%s %ld\n", what, value); }

// The label is the type's name as spelled at the call, so renaming a type here changes the text
// even when its size stays the same.
#define RECORD(T) Line("size " #T, static_cast<long>(sizeof(T)))
// offsetof is only guaranteed for standard-layout types, so this serves the plain records; fields
// of the channel classes, which have virtual functions, are measured on live objects with
// OffsetIn.
#define FIELD(T, f) Line("offset " #T "::" #f, static_cast<long>(offsetof(T, f)))

// The virtual table slot a pointer to a virtual member function stands for: GCC's C++ ABI keeps
// one plus the slot's byte offset in its first word.
template <typename F>
long Slot(F function) {
    // Mirrors the two words of a pointer to member function; only the first is used, the second
    // being the adjustment of the object's address.
    struct {
        uintptr_t pointer;
        uintptr_t adjustment;
    } representation;
    static_assert(sizeof function == sizeof representation, "a pointer to member function is two words");
    // The bytes are copied because the language has no cast from a pointer to member function to
    // an integer.
    memcpy(&representation, &function, sizeof representation);
    // The low bit marks a virtual function. With 8-byte pointers, slot 2 lies at byte 16 and is
    // stored as 17, and (17 - 1) / 8 gives 2 again. A function that is not virtual has its even
    // address here and yields -1, so an operation that stops being virtual shows up as well.
    return (representation.pointer & 1) ? static_cast<long>((representation.pointer - 1) / sizeof(void*)) : -1;
}
// &T::f must name one accessible function: an overloaded name leaves Slot's template argument
// undeducible and does not compile.
#define SLOT(T, f) Line("slot " #T "::" #f, Slot(&T::f))

// Prints the fields as fixed-width upper-case hex, so equal GUIDs give equal text. The cast makes
// Data1 match %X whatever integer type it is declared with.
void Guid(const char* name, const GUID& g) {
    printf("guid %s %08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X\n", name, static_cast<unsigned>(g.Data1), g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// A channel of each base, to find where the sinks and a plug-in's first field lie.
struct ValuePlugin : Aco_FloatChannel {
    // A char needs no alignment, so it lands on the first byte the base leaves free. That may lie
    // inside the base's tail padding, which sizeof alone would not reveal.
    char first;
};
struct ChannelPlugin : A3d_Channel {
    char first;
};

// `member` must be part of `object`; the result is the plain distance in bytes between their
// addresses.
template <typename T, typename M>
long OffsetIn(const T& object, const M& member) {
    return static_cast<long>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

}  // namespace

// The order of the calls is the order of the lines, so moving one changes the text without any
// change of the ABI. Nothing is compared here: the program only prints, and returns 0 whatever the
// values are.
int main() {
    printf("version %d.%d.%d\n", A3D_SDK_VERSION_MAJOR, A3D_SDK_VERSION_MINOR, A3D_SDK_VERSION_PATCH);

    RECORD(GUID);
    FIELD(GUID, Data1);
    FIELD(GUID, Data2);
    FIELD(GUID, Data3);
    FIELD(GUID, Data4);
    RECORD(ChannelType);
    FIELD(ChannelType, typeName);
    FIELD(ChannelType, typeGuid);
    FIELD(ChannelType, baseTypeGuid);
    FIELD(ChannelType, hostWords);
    RECORD(ChildCreation);
    FIELD(ChildCreation, childType);
    FIELD(ChildCreation, childIndex);
    FIELD(ChildCreation, hostFlagA);
    FIELD(ChildCreation, hostFlagB);
    FIELD(ChildCreation, description);
    FIELD(ChildCreation, spareGuid);
    FIELD(ChildCreation, spareInteger);
    FIELD(ChildCreation, slotMode);
    RECORD(A3d_Vector);
    RECORD(A3d_Matrix);
    RECORD(D3DSURFACE_DESC);
    FIELD(D3DSURFACE_DESC, Format);
    FIELD(D3DSURFACE_DESC, Width);
    FIELD(D3DSURFACE_DESC, Height);
    RECORD(RECT);
    FIELD(RECT, left);
    FIELD(RECT, top);
    FIELD(RECT, right);
    FIELD(RECT, bottom);
    RECORD(D3DLOCKED_RECT);
    FIELD(D3DLOCKED_RECT, Pitch);
    FIELD(D3DLOCKED_RECT, pBits);
    RECORD(ShowDebugMessage);

    RECORD(A3d_Channel);
    RECORD(Aco_FloatChannel);
    // A real object is built, so the constructors of the base classes must be linked in and the
    // class must not be abstract.
    ValuePlugin value;
    Line("offset A3d_Channel::debugSink", OffsetIn(value, value.debugSink));
    Line("offset A3d_Channel::infoSink", OffsetIn(value, value.infoSink));
    Line("offset A3d_Channel::warningSink", OffsetIn(value, value.warningSink));
    Line("offset ValuePlugin::first", OffsetIn(value, value.first));
    ChannelPlugin channel;
    Line("offset ChannelPlugin::first", OffsetIn(channel, channel.first));

    // Slots count from 0 and a virtual destructor takes two, so an operation declared right after
    // one reads 2. An operation inserted midway raises every later number, those of derived
    // classes included.
    SLOT(A3d_Channel, CallChannel);
    SLOT(A3d_Channel, OneTimeInitialize);
    SLOT(A3d_Channel, DoEvent);
    SLOT(A3d_Channel, GetChannelType);
    SLOT(A3d_Channel, SaveChannel);
    SLOT(A3d_Channel, LoadChannel);
    SLOT(A3d_Channel, SetChannelInterfaceType);
    SLOT(A3d_Channel, GetChannelFromChannel);
    SLOT(A3d_Channel, GetTimeStamp);
    SLOT(A3d_Channel, SetTimeStamp);
    SLOT(A3d_Channel, DoDependencyInit);
    SLOT(A3d_Channel, CheckIndexNrRemoval);
    SLOT(A3d_Channel, GetInternalChild);
    SLOT(A3d_Channel, CheckPublicChannelInstanceRemoval);
    SLOT(A3d_Channel, AddMetaData);
    SLOT(A3d_Channel, SetChannelGroup);
    SLOT(A3d_Channel, GetFeedbackClass);
    SLOT(A3d_Channel, SetContextRenderCountName);
    SLOT(A3d_Channel, GetContextRenderCountName);
    SLOT(Aco_FloatChannel, GetFloat);
    SLOT(Aco_FloatChannel, GetOldFloat);
    SLOT(Aco_FloatChannel, SetFloat);
    SLOT(Aco_FloatChannel, GetDefaultFloat);
    SLOT(Aco_FloatChannel, SetDefaultFloat);
    SLOT(Aco_FloatChannel, GetDefaultFloatSetting);
    SLOT(Aco_FloatChannel, SetDefaultFloatSetting);
    // Taking a member's address needs no object, so this works for interfaces whose operations are
    // pure virtual.
    SLOT(A3d_TextChannel, GetText);
    SLOT(A3d_TextChannel, SetText);
    SLOT(A3d_BufferChannel, GetSize);
    SLOT(A3d_BufferChannel, GetData);
    SLOT(A3d_BufferChannel, SetData);
    SLOT(A3d_VectorChannel, GetVector);
    SLOT(A3d_VectorChannel, SetVector);
    SLOT(A3d_MatrixChannel, GetMatrix);
    SLOT(A3d_MatrixChannel, SetMatrix);
    SLOT(A3d_TextureChannel, GetTexture);
    SLOT(A3d_TextureChannel, GetLevelDesc);
    SLOT(IDirect3DTexture9, QueryInterface);
    SLOT(IDirect3DTexture9, AddRef);
    SLOT(IDirect3DTexture9, Release);
    SLOT(IDirect3DTexture9, GetDevice);
    SLOT(IDirect3DTexture9, SetPrivateData);
    SLOT(IDirect3DTexture9, GetPrivateData);
    SLOT(IDirect3DTexture9, FreePrivateData);
    SLOT(IDirect3DTexture9, SetPriority);
    SLOT(IDirect3DTexture9, GetPriority);
    SLOT(IDirect3DTexture9, PreLoad);
    SLOT(IDirect3DTexture9, GetType);
    SLOT(IDirect3DTexture9, SetLOD);
    SLOT(IDirect3DTexture9, GetLOD);
    SLOT(IDirect3DTexture9, GetLevelCount);
    SLOT(IDirect3DTexture9, SetAutoGenFilterType);
    SLOT(IDirect3DTexture9, GetAutoGenFilterType);
    SLOT(IDirect3DTexture9, GenerateMipSubLevels);
    SLOT(IDirect3DTexture9, GetLevelDesc);
    SLOT(IDirect3DTexture9, GetSurfaceLevel);
    SLOT(IDirect3DTexture9, LockRect);
    SLOT(IDirect3DTexture9, UnlockRect);
    SLOT(IDirect3DTexture9, AddDirtyRect);

    // Enumerators are compiled into a plug-in as plain numbers, so a renumbering would cause no
    // link error; it is only visible as a value.
    Line("enum SinkLevel::Debug", static_cast<long>(SinkLevel::Debug));
    Line("enum SinkLevel::Info", static_cast<long>(SinkLevel::Info));
    Line("enum SinkLevel::Warning", static_cast<long>(SinkLevel::Warning));
    Line("enum D3DFMT_A8R8G8B8", D3DFMT_A8R8G8B8);
    Line("enum D3DFMT_X8R8G8B8", D3DFMT_X8R8G8B8);
    Line("enum D3DRTYPE_TEXTURE", D3DRTYPE_TEXTURE);
    Line("value D3D_OK", static_cast<long>(D3D_OK));
    // Held as a signed 32-bit code, 0x8876086C prints as -2005530516; held unsigned, with a 64-bit
    // long, it would print as 2289436780.
    Line("value D3DERR_INVALIDCALL", static_cast<long>(D3DERR_INVALIDCALL));

    Guid("anyTypeGuid", anyTypeGuid);
    Guid("valueTypeGuid", valueTypeGuid);
    Guid("textTypeGuid", textTypeGuid);
    Guid("bufferTypeGuid", bufferTypeGuid);
    Guid("vectorTypeGuid", vectorTypeGuid);
    Guid("matrixTypeGuid", matrixTypeGuid);
    Guid("textureTypeGuid", textureTypeGuid);
    Guid("nullGuid", nullGuid);
    // These are the GUIDs A3d_As compares a channel's type with before it casts, so a changed one
    // makes the cast give null for channels that still carry the old GUID.
    Guid("A3d_InterfaceType<Aco_FloatChannel>", A3d_InterfaceType<Aco_FloatChannel>::Guid());
    Guid("A3d_InterfaceType<A3d_TextChannel>", A3d_InterfaceType<A3d_TextChannel>::Guid());
    Guid("A3d_InterfaceType<A3d_BufferChannel>", A3d_InterfaceType<A3d_BufferChannel>::Guid());
    Guid("A3d_InterfaceType<A3d_VectorChannel>", A3d_InterfaceType<A3d_VectorChannel>::Guid());
    Guid("A3d_InterfaceType<A3d_MatrixChannel>", A3d_InterfaceType<A3d_MatrixChannel>::Guid());
    Guid("A3d_InterfaceType<A3d_TextureChannel>", A3d_InterfaceType<A3d_TextureChannel>::Guid());
    Guid("IID_IUnknown", IID_IUnknown);
    Guid("IID_IDirect3DTexture9", IID_IDirect3DTexture9);
    return 0;
}
