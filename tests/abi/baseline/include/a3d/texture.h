#pragma once
// What a plug-in sees of the host's Texture child: Direct3D 9's texture object, and the
// description of its levels.
#include <stdint.h>

#include "a3d/api.h"
#include "a3d/channel.h"
#include "a3d/d3d9_texture.h"

// A Texture child: holds a Direct3D 9 texture object, or none. Its operations are virtual,
// appended behind A3d_Channel's in this order.
class A3d_TextureChannel : public A3d_Channel {
public:
    // The texture object, or null while the channel has none. The channel holds a reference to
    // it; the caller takes none and keeps the object no longer than this evaluation. It may be
    // replaced by anything that runs (a child's evaluation included), so compare before use.
    virtual IDirect3DTexture9* GetTexture() const = 0;
    // The description of `level` of the texture, by value; all zero without a texture or for a
    // level the texture does not have.
    virtual D3DSURFACE_DESC GetLevelDesc(uint32_t level) const = 0;


protected:
    A3d_TextureChannel() = default;
    ~A3d_TextureChannel() override = default;
};

template <>
struct A3d_InterfaceType<A3d_TextureChannel> {
    static const GUID& Guid() { return textureTypeGuid; }
};
