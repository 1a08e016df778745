#pragma once
// The host's value channel, the base of every value channel and the interface of a Value child.
// It comes from the Value-channel library, whose file is named after the Value type GUID.
#include <stdint.h>

#include "a3d/api.h"
#include "a3d/channel.h"

// An A3d_Channel that holds a current float. 44 bytes on 32-bit Windows: currentValue at 40,
// a derived class's own fields from 44.
class A3D_VALUE_API Aco_FloatChannel : public A3d_Channel {
public:
    // Current, previous and default value 0; the default setting off.
    Aco_FloatChannel() noexcept;
    // The host's part as A3d_Channel's copy makes it, and the current value.
    Aco_FloatChannel(const Aco_FloatChannel& other) noexcept;
    Aco_FloatChannel& operator=(const Aco_FloatChannel& other) noexcept;
    ~Aco_FloatChannel() override;

#if !A3D_READING_VALUE_CALL_CHANNEL
    // A value channel runs by evaluating GetFloat. (In the other reading A3d_Channel's runs it.)
    void CallChannel() noexcept override;
#endif

    // ---- Appended virtual operations, in the host's slot order ----

    // Evaluates the channel now and returns its value: a value channel's does its whole job here
    // and returns its status. The base returns the current value.
    virtual float GetFloat() noexcept;
    // The value before the last SetFloat.
    virtual A3D_VALUE_ACCESSOR GetOldFloat() noexcept;
    // Stores `value` as the current value; the previous one becomes the old value. This is how a
    // plug-in writes a Value child.
    virtual void SetFloat(float value) noexcept;
    // A default value the host keeps for the channel (0 at first), and SetDefaultFloat's
    // replacing it; the host's own channels never read it in place of the current value.
    virtual A3D_VALUE_ACCESSOR GetDefaultFloat() noexcept;
    virtual void SetDefaultFloat(A3D_VALUE_ACCESSOR value) noexcept;
    // A flag the host keeps with the default value, for a host that uses the default while
    // nothing has set a value (off at first); ours keeps it only.
    virtual A3D_DEFAULT_FLOAT_FLAG GetDefaultFloatSetting() noexcept;
    virtual void SetDefaultFloatSetting(A3D_DEFAULT_FLOAT_FLAG on) noexcept;

protected:
    // The current value, which a value channel sets directly.
    float currentValue = 0.0f;
};

static_assert(sizeof(void*) != 4 || sizeof(Aco_FloatChannel) == 44, "Aco_FloatChannel is 44 bytes on 32-bit hosts");

template <>
struct A3d_InterfaceType<Aco_FloatChannel> {
    static const GUID& Guid() noexcept { return valueTypeGuid; }
};
