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
    Aco_FloatChannel();
    Aco_FloatChannel(const Aco_FloatChannel& other);
    Aco_FloatChannel& operator=(const Aco_FloatChannel& other);
    ~Aco_FloatChannel() override;

    // A value channel runs by evaluating GetFloat.
    void CallChannel() override;

    // ---- Appended virtual operations, in the host's slot order ----

    // Evaluates the channel now and returns its value. The base returns the current value.
    virtual float GetFloat();
    // The value before the last SetFloat.
    virtual float GetOldFloat();
    // Stores `value` as the current value; the previous one becomes the old value.
    virtual void SetFloat(float value);
    virtual float GetDefaultFloat();
    virtual void SetDefaultFloat(float value);
    // Whether the default value is used while nothing has set one.
    virtual bool GetDefaultFloatSetting();
    virtual void SetDefaultFloatSetting(bool on);

protected:
    // The current value, which a value channel sets directly.
    float currentValue = 0.0f;
};

static_assert(sizeof(void*) != 4 || sizeof(Aco_FloatChannel) == 44, "Aco_FloatChannel is 44 bytes on 32-bit hosts");

template <>
struct A3d_InterfaceType<Aco_FloatChannel> {
    static const GUID& Guid() { return valueTypeGuid; }
};
