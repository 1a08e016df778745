#pragma once
#include "host/a3d_channel.h"
#include "host/host_api.h"

// The host's value channel: an A3d_Channel that holds a current float. Value channels set it
// directly; GetFloat evaluates the channel and returns its value.
class HOST_API Aco_FloatChannel : public A3d_Channel {
public:
    Aco_FloatChannel();

    // Value channels are run by evaluating them.
    void CallChannel() override;

    // ---- Appended virtual operations, in the host's slot order ----

    // Evaluates the channel now and returns its value. The host's own returns the current value.
    virtual float GetFloat();
    // The value before the last SetFloat.
    virtual float GetOldFloat();
    // Stores `value` as the current value.
    virtual void SetFloat(float value);
    virtual float GetDefaultFloat();
    virtual void SetDefaultFloat(float value);
    // Whether the default value is used when nothing has set one.
    virtual bool GetDefaultFloatSetting();
    virtual void SetDefaultFloatSetting(bool on);

    // The checked cast the host offers: `channel` as a value channel, or null.
    static Aco_FloatChannel* From(A3d_Channel* channel) {
        return channel && channel->Offers(FloatInterface) ? static_cast<Aco_FloatChannel*>(channel) : nullptr;
    }

protected:
    // The current value, which a value channel sets directly.
    float currentValue = 0.0f;

private:
    float oldValue_ = 0.0f;
    float defaultValue_ = 0.0f;
    bool defaultSetting_ = false;
};
