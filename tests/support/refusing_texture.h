#pragma once
// A texture of the stand-in that refuses every lock while told to, as the platform refuses one
// (a lost device, say), for the failure paths of the channels that lock it.
#include <cstdint>

#include "host/texture.h"

namespace testing_support {

class RefusingTexture : public host::Texture {
public:
    using host::Texture::Texture;

    void RefuseLocks(bool on) { refusing_ = on; }

    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) noexcept override {
        return refusing_ ? RefuseLock() : host::Texture::LockRect(level, locked, rect, flags);
    }

private:
    bool refusing_ = false;
};

}  // namespace testing_support
