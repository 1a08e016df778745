#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <a3d/sdk.h>

#include "channelhost/address_match.h"
#include "channelhost/evaluation.h"
#include "channelhost/host_types/host_type.h"

namespace host {
class TextChannel;
class ValueChannel;
}  // namespace host

namespace channelhost {

const ChannelType& RouteChannelType();

// Route: a value channel that evaluates its decoder (slot 0: an Argsifter, a Harkport) and hands
// the message it decoded to the routes whose address pattern its address matches, as an OSC
// server hands a message to its methods: each route writes the message's arguments into its own
// Values and Texts (a route's n-th Value takes the message's n-th number, its n-th Text the n-th
// string) and then evaluates its channels, if it has any. Its `after` channels run once per
// datagram, after every message of it was routed, when a route took one of them (a bundle of
// four faders is one change, not four).
//
// It acts only on what the decoder wrote in this evaluation: the address Text (slot 1) and the
// argument Values (slot 3) and Texts (slot 4), the host's own data channels, count their
// writes, and a Route compares the counts from before the decoder's evaluation with those after
// it. Nothing is taken from them or put back, and no value is set apart as "not written": NaN
// and the infinities are handed on as they came. A message counts when its address was written
// now and begins with '/'; a route takes it when every argument it wants was written now. A
// decoder's status cannot say so: a Harkport string message answers the status before it, and
// a decoder that failed early writes nothing. With the Buffer the decoder read (slot 2), a
// message whose type tags name arguments that do not all lie within its bytes, or types the
// decoders do not read, is not taken either: a decoder reads zero bytes past a message cut
// short.
//
// Its value is 1 whenever the decoder read a message (its address was written, or it answered
// more than 0), whether or not a route took it, so that a Bundlesieve walk goes on past a
// message no route wants; otherwise the decoder's own answer: 0 when nothing came, negative when
// it failed. Allocates nothing once its copies have grown to the longest texts seen.
class Route : public Aco_FloatChannel, public DatagramEndWork {
public:
    static constexpr std::int32_t decoderSlot = 0;
    static constexpr std::int32_t addressSlot = 1;
    static constexpr std::int32_t messageSlot = 2;
    static constexpr std::int32_t numbersSlot = 3;
    static constexpr std::int32_t stringsSlot = 4;
    // Evaluated in turn once per datagram whose messages a route took.
    static constexpr std::int32_t afterSlot = 5;
    // Route r's Values and Texts at firstRouteSlot + 2r, its channels at the slot after.
    static constexpr std::int32_t firstRouteSlot = 6;
    static constexpr std::size_t maxRoutes = 256;

    explicit Route(std::vector<std::string> patterns);
    float GetFloat() noexcept override;
    void AtDatagramEnd() noexcept override;

    static std::int32_t TargetSlot(std::size_t route) { return firstRouteSlot + 2 * static_cast<std::int32_t>(route); }
    static std::int32_t ThenSlot(std::size_t route) { return TargetSlot(route) + 1; }

    // The routes' patterns, read when the Route was made, in table order.
    const std::vector<AddressPattern>& Patterns() const { return patterns_; }
    // What matching `messages` addresses of `characters` characters together against every
    // route may take at worst, in the matcher's steps (AddressPattern::WorstSteps).
    double WorstSteps(std::size_t characters, std::size_t messages) const;
    // The same for a Route of the registry, which `check` weighs a graph's datagram by.
    static double WorstStepsOf(const A3d_Channel& route, std::size_t characters, std::size_t messages) {
        return static_cast<const Route&>(static_cast<const Aco_FloatChannel&>(route)).WorstSteps(characters, messages);
    }

    // A Route from a graph file's field "routes"; "address", "message", "numbers" and "strings"
    // are linked at their slots.
    static A3d_Channel* Make(HostTypeInput& input);
    // Links each route's Values, Texts and channels and the `after` channels; takes what an
    // Argsifter or a Harkport decoder writes where the file names none; refuses what cannot work.
    static void Link(FieldLinker& linker);

private:
    // Reads the decoder's outputs' write counts into writesBefore_; false when a slot holds a
    // channel that is not the host's own Value or Text (which the loader refuses).
    bool CountWrites(std::vector<std::uint32_t>& counts);
    // Writes route r's Values and Texts from the message's copied arguments; false, writing
    // nothing, when an argument it wants was not written now.
    bool Take(std::size_t route);
    bool WholeMessage() const;

    std::vector<AddressPattern> patterns_;
    // The address's, then the numbers', then the strings' write counts before and after the
    // decoder's evaluation.
    std::vector<std::uint32_t> writesBefore_;
    std::vector<std::uint32_t> writesAfter_;
    // This message's address and arguments, copied before any route writes a target.
    std::string address_;
    std::vector<float> numbers_;
    std::vector<std::string> strings_;
    std::vector<unsigned char> numberWritten_;
    std::vector<unsigned char> stringWritten_;
    std::vector<unsigned char> taken_;
};

}  // namespace channelhost
