#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <a3d/sdk.h>

#include "channelhost/host_types/host_type.h"

namespace channelhost {

const ChannelType& RouteChannelType();

// Route: a value channel that evaluates its decoder (slot 0: an Argsifter, a Harkport) and hands
// the message it decoded to the routes whose address pattern its address matches, as an OSC
// server hands a message to its methods: each route writes the message's arguments into its own
// Values and Texts (a route's n-th Value takes the message's n-th number, its n-th Text the n-th
// string) and then evaluates its channel, if it has one.
//
// It acts only on what the decoder wrote in this evaluation. Before evaluating the decoder it
// takes away the decoder's address Text (slot 1) and argument children (Values at slot 3, Texts
// at slot 4): a Value becomes NaN, a Text no text, as Drain marks its arrival Value. What the
// decoder did not write is put back afterwards, so between evaluations they hold what they held
// without a Route. A message counts when its address was written now and begins with '/'; a route
// takes it when every argument it wants was written now. A decoder's status cannot say so: a
// Harkport string message answers the status before it, and a decoder that failed early writes
// nothing. With the Buffer the decoder read (slot 2), a message whose type tags name arguments
// that do not all lie within its bytes, or types the decoders do not read, is not taken either:
// a decoder reads zero bytes past a message cut short.
//
// Its value is 1 whenever the decoder read a message (its address was written, or it answered
// more than 0), whether or not a route took it, so that a Bundlesieve walk goes on past a
// message no route wants; otherwise the decoder's own answer: 0 when nothing came, negative when
// it failed. Allocates nothing once its copies have grown to the longest texts seen.
class Route : public Aco_FloatChannel {
public:
    static constexpr std::int32_t decoderSlot = 0;
    static constexpr std::int32_t addressSlot = 1;
    static constexpr std::int32_t messageSlot = 2;
    static constexpr std::int32_t numbersSlot = 3;
    static constexpr std::int32_t stringsSlot = 4;
    // Route r's Values and Texts at firstRouteSlot + 2r, its channel at the slot after.
    static constexpr std::int32_t firstRouteSlot = 5;
    static constexpr std::size_t maxRoutes = 256;

    explicit Route(std::vector<std::string> patterns);
    float GetFloat() noexcept override;

    static std::int32_t TargetSlot(std::size_t route) { return firstRouteSlot + 2 * static_cast<std::int32_t>(route); }
    static std::int32_t ThenSlot(std::size_t route) { return TargetSlot(route) + 1; }

    // A Route from a graph file's field "routes"; "address", "message", "numbers" and "strings"
    // are linked at their slots.
    static A3d_Channel* Make(HostTypeInput& input);
    // Links each route's Values, Texts and channel.
    static void Link(FieldLinker& linker);

private:
    // A decoder output taken away before the decoder runs, and what it held.
    struct Marked {
        A3d_Channel* channel = nullptr;
        bool isText = false;
        float value = 0.0f;
        bool hadText = false;
        std::string text;
    };
    void Mark(A3d_Channel* channel, bool isText, std::size_t index);
    // Whether the decoder wrote marks_[index] now; puts back what it held when it did not.
    bool WrittenNow(const Marked& m) const;
    void PutBack(Marked& m);
    // Writes route r's Values and Texts from the decoder's `numbers` Values and `strings` Texts;
    // false, writing nothing, when an argument it wants was not written now.
    bool Take(std::size_t route, std::size_t numbers, std::size_t strings);
    bool WholeMessage() const;

    std::vector<std::string> patterns_;
    // The address first, then the numbers, then the strings; grown once to the children linked.
    std::vector<Marked> marks_;
    std::vector<unsigned char> taken_;
};

}  // namespace channelhost
