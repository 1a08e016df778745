#pragma once
// What a plug-in sees of the host's Texture child: Direct3D 9's texture object, and the
// description of its levels.
#include <stdint.h>

#include "a3d/api.h"
#include "a3d/channel.h"
#include "a3d/d3d9_texture.h"

// A Texture child: holds a Direct3D 9 texture object, or none. Only the host creates and ends
// one. Its operations are virtual, appended behind A3d_Channel's in this order; they come on the
// host's thread and never throw.
class A3d_TextureChannel : public A3d_Channel {
public:
    // The texture object, or null while the channel has none. The channel holds a reference to
    // it; the caller takes none (so it never calls Release for it) and keeps the object no
    // longer than this evaluation. It may be replaced by anything that runs (a child's evaluation
    // included), so compare before use. Of its operations, LockRect (level, the locked
    // rectangle out, the rectangle or null for the whole level, flags: 0 or Direct3D's D3DLOCK_
    // bits), UnlockRect (level) and AddDirtyRect (the rectangle, null marking the whole
    // texture) answer D3D_OK or D3DERR_INVALIDCALL; a lock refused locks nothing and hands out
    // no address. Every lock is ended with UnlockRect before the evaluation returns.
    virtual IDirect3DTexture9* GetTexture() const noexcept = 0;
    // The description of `level` of the texture, by value; all zero without a texture or for a
    // level the texture does not have.
    virtual D3DSURFACE_DESC GetLevelDesc(uint32_t level) const noexcept = 0;

protected:
    A3d_TextureChannel() = default;
    ~A3d_TextureChannel() override = default;
};

template <>
struct A3d_InterfaceType<A3d_TextureChannel> {
    static const GUID& Guid() noexcept { return textureTypeGuid; }
};
