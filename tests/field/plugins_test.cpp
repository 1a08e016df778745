// The seven plug-in DLLs of the field build, loaded as the host loads them (GetType, then
// InitDLL for each instance), driven through small graphs of the host library's channels, and
// each instance ended through the host base's virtual destructor.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/guid_text.h"
#include "host/module_loader.h"
#include "tests/support/field_check.h"
#include "tests/support/sink_capture.h"
#include "tests/support/udp_peer.h"

namespace {

// Null when the module could not be loaded. The failure is already reported by then, so callers
// just skip the case or return.
std::unique_ptr<PluginModule> Open(const char* name) {
    std::string error;
    auto module = OpenPluginModule(std::string(TOOLKIT_PLUGIN_DIR) + "/" + PluginFileName(name), &error);
    if (!module) fieldcheck::Fail(__FILE__, __LINE__, std::string(name) + ": " + error);
    return module;
}

// A plug-in instance that is ended as the host ends one: `delete` through the host base, which
// reaches the plug-in's deleting destructor in slot 0. Before that it is linked under a host
// channel; the host base's destructor unlinks it there, which shows that the whole chain of
// destructors ran.
class Instance {
public:
    // A null module gives a null channel, which is not linked; Get() tells the caller. The
    // parent's slot 0 is given its child type before the link is made.
    explicit Instance(const PluginModule* module) : channel_(module ? module->CreateInstance() : nullptr) {
        ChildCreation anyChild;
        anyChild.childIndex = 0;
        parent_.SetChildCreateType(anyChild, 0);
        if (channel_) host::LinkChild(parent_, 0, channel_);
    }
    // `parent_` is a member and so still alive while this body runs, which lets the plug-in's
    // destructor chain unlink itself from it. Deleting a null channel does nothing, and slot 0 is
    // then empty anyway.
    ~Instance() {
        A3d_Channel* channel = channel_;
        channel_ = nullptr;
        delete channel;
        if (parent_.GetChild(0) != nullptr)
            fieldcheck::Fail(__FILE__, __LINE__, "the host base's destructor did not run");
    }
    // A copy would delete the same channel a second time.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    A3d_Channel* operator->() const { return channel_; }
    A3d_Channel* Get() const { return channel_; }
    // A channel that is missing or is no value channel gives -1000, a figure that none of the
    // equality checks below expects.
    float Evaluate() const {
        Aco_FloatChannel* value = A3d_As<Aco_FloatChannel>(channel_);
        return value ? value->GetFloat() : -1000.0f;
    }
    void Link(std::int32_t slot, A3d_Channel* child) const {
        if (host::LinkChild(*channel_, slot, child) != host::LinkResult::Linked)
            fieldcheck::Fail(__FILE__, __LINE__, "could not link slot " + std::to_string(slot));
    }

private:
    // Declared before `channel_`, so it is constructed before the plug-in's instance is made.
    A3d_Channel parent_;
    A3d_Channel* channel_;
};

struct PluginCase {
    const char* name;
    const char* typeGuid;
    // True when the type's base is the host's value type and an instance casts to
    // Aco_FloatChannel; false when the type names itself as its base.
    bool valueChannel;
};

const PluginCase plugins[] = {
    {"Packetsmith", "19686054-24D9-4BE2-A2B0-E4B24FD73461", true},
    {"Harkport", "8CD5C5D4-1F75-4CCD-8742-7F1B9A605139", true},
    {"Portcatch", "540F1B17-C43A-49A5-9E0B-A340D756264B", true},
    {"Portfling", "790686C7-9046-42B5-91E9-B6198E9A548A", true},
    {"Argsifter", "D14EE876-1A64-4C3C-94B6-D8C93024C604", true},
    {"Bundlesieve", "69C1AC0E-D602-40B9-BC69-6E49C66B9E33", true},
    {"Dotdabber", "5A36BDD9-07F7-48D7-BD52-40021BB94250", false},
};

std::string GuidText(const GUID& guid) {
    // A GUID's text is 36 characters, 32 hex digits and 4 hyphens, and the terminator makes 37.
    char text[37];
    host::FormatGuid(guid, text);
    return text;
}

}  // namespace

FIELD_TEST(EachPluginTellsItsTypeAndMakesNamedInstances) {
    for (const PluginCase& plugin : plugins) {
        auto module = Open(plugin.name);
        if (!module) continue;
        ChannelType* type = module->GetType();
        FIELD_CHECK_EQ(std::string(type->typeName), std::string(plugin.name));
        FIELD_CHECK_EQ(GuidText(type->typeGuid), std::string(plugin.typeGuid));
        FIELD_CHECK_EQ(GuidText(type->baseTypeGuid), plugin.valueChannel ? GuidText(valueTypeGuid) : std::string(plugin.typeGuid));
        // A second call must hand back the same object, not an equal one.
        FIELD_CHECK(module->GetType() == type);
        // Opened before the instance is made, because the banner is written while it is being
        // constructed.
        testing_support::SinkCapture sinks;
        // Declared after `module`, so it ends first: its destructor is code in the DLL, which must
        // still be loaded then.
        Instance instance(module.get());
        FIELD_CHECK(instance.Get() != nullptr);
        if (!instance.Get()) continue;
        FIELD_CHECK_EQ(std::string(instance->GetChannelName()), std::string(plugin.name));
        FIELD_CHECK_EQ(A3d_As<Aco_FloatChannel>(instance.Get()) != nullptr, plugin.valueChannel);
        // The banner of a value channel; Dotdabber opens with lines of its own.
        if (plugin.valueChannel) FIELD_CHECK(sinks.Contains(std::string("Plug-in ") + plugin.name));
    }
}

FIELD_TEST(PacketsmithBuildsAMessageThatArgsifterDecodes) {
    auto smithModule = Open("Packetsmith");
    auto sifterModule = Open("Argsifter");
    if (!smithModule || !sifterModule) return;
    host::BufferChannel packet;
    host::TextChannel address("/field/test");
    // The two value channels are of one host type but differ in name; the tags expected below are
    // f for the one named "x" and i for the one named "i".
    host::ValueChannel number(2.5f);
    number.SetChannelName("x");
    host::ValueChannel whole(7.0f);
    whole.SetChannelName("i");
    host::TextChannel word("hello");
    host::TextChannel tags;
    Instance smith(smithModule.get());
    smith.Link(0, &packet);
    smith.Link(1, &address);
    // Three children share slot 2, and the order of linking is the order of the arguments in the
    // message.
    smith.Link(2, &number);
    smith.Link(2, &whole);
    smith.Link(2, &word);
    smith.Link(3, &tags);
    const float length = smith.Evaluate();
    FIELD_CHECK_EQ(length, static_cast<float>(packet.GetSize()));
    // The address's 11 characters and a terminator take 12 bytes; ",fis" with its terminator is
    // padded from 5 to 8; the float and the integer take 4 each; "hello" is padded from 6 to 8.
    // That makes 12 + 8 + 4 + 4 + 8 = 36.
    FIELD_CHECK_EQ(packet.GetSize(), 36);
    // GetText may give null, from which a std::string must not be built; the empty text then fails
    // the comparison instead.
    FIELD_CHECK_EQ(std::string(tags.GetText() ? tags.GetText() : ""), std::string(",fis"));

    host::TextChannel decodedAddress, decodedWord, decodedTags;
    host::ValueChannel first, second;
    Instance sifter(sifterModule.get());
    // The same buffer channel that Packetsmith filled, so this evaluation has to come after that
    // one.
    sifter.Link(0, &packet);
    sifter.Link(1, &decodedAddress);
    sifter.Link(2, &decodedWord);
    // Numbers go to slot 3's children in the order they stand in the message, passing over the
    // text, which has its own slot. The integer 7 arrives as a float.
    sifter.Link(3, &first);
    sifter.Link(3, &second);
    sifter.Link(4, &decodedTags);
    FIELD_CHECK_EQ(sifter.Evaluate(), 3.0f);
    FIELD_CHECK_EQ(std::string(decodedAddress.GetText() ? decodedAddress.GetText() : ""), std::string("/field/test"));
    FIELD_CHECK_EQ(std::string(decodedWord.GetText() ? decodedWord.GetText() : ""), std::string("hello"));
    FIELD_CHECK_EQ(first.GetFloat(), 2.5f);
    FIELD_CHECK_EQ(second.GetFloat(), 7.0f);
    FIELD_CHECK_EQ(std::string(decodedTags.GetText() ? decodedTags.GetText() : ""), std::string(",fis"));
}

namespace {

struct MalformedCase {
    const char* plugin;
    const char* bytes;
    // Given apart from the bytes because they contain zeros, at which strlen would stop. The 20 of
    // "neither a bundle" are 16 characters, the three zeros written out and the literal's own
    // terminator; the last case is 8 + 8 + 4 + 4 = 24.
    int size;
    const char* line;  // the line the channel writes for it, at its start
};

// What a hostile or broken peer sends, to each decoder.
const MalformedCase malformed[] = {
    {"Argsifter", "garbage!", 8, "Argsifter: Error: # or / expected"},
    {"Argsifter", "#bundle\0", 8, "Argsifter: OSC Bundle detected, ABORT; use additional Sheafparter !!! "},
    {"Argsifter", "/a\0", 3, "Argsifter Error: Buffer underflow"},
    {"Bundlesieve", "neither a bundle\0\0\0", 20, "Bundlesieve: bundle start not understood"},
    // A bundle whose one element says 64 bytes and has 4.
    {"Bundlesieve", "#bundle\0" "\0\0\0\0\0\0\0\1" "\0\0\0\x40" "ABCD", 24,
     "Bundlesieve: element runs past the end of the bundle, size= "},
};

}  // namespace

FIELD_TEST(MalformedPacketsAreRefusedWithTheirLines) {
    for (const MalformedCase& c : malformed) {
        auto module = Open(c.plugin);
        if (!module) continue;
        host::BufferChannel packet;
        packet.SetData(c.bytes, c.size);
        host::BufferChannel message;
        host::TextChannel address;
        testing_support::SinkCapture sinks;
        Instance channel(module.get());
        channel.Link(0, &packet);
        // Argsifter's slot 1 takes the address text, Bundlesieve's slot 2 a message buffer. The
        // casts give both arms of the conditional one type, since pointers to two sibling classes
        // do not convert to each other.
        channel.Link(std::strcmp(c.plugin, "Argsifter") == 0 ? 1 : 2, std::strcmp(c.plugin, "Argsifter") == 0
                                                                          ? static_cast<A3d_Channel*>(&address)
                                                                          : static_cast<A3d_Channel*>(&message));
        const float status = channel.Evaluate();
        // Written as a negation so that a NaN, which is not below zero, fails too.
        if (!(status < 0.0f)) fieldcheck::Fail(__FILE__, __LINE__, std::string(c.line) + ": status " + fieldcheck::Show(status));
        bool found = false;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test; what follows, such as a size, is left open.
        for (const std::string& text : sinks.AllTexts()) found = found || text.rfind(c.line, 0) == 0;
        if (!found) {
            std::string seen;
            for (const std::string& text : sinks.AllTexts()) seen += "\n    " + text;
            fieldcheck::Fail(__FILE__, __LINE__, std::string("no line \"") + c.line + "\" among" + seen);
        }
    }
}

FIELD_TEST(OscpackThrowsAndCatchesInsideAPluginsEvaluation) {
    auto module = Open("FieldThrowProbe");
    if (!module) return;
    // Input 0 begins a message whose address does not fit the probe's 16-byte area, caught by its
    // own type as status 1; input 1 begins a second message inside the first, caught as
    // std::exception as status 2.
    struct {
        float which;
        float status;
        const char* line;
    } cases[] = {{0.0f, 1.0f, "ThrowProbe: out of buffer memory"}, {1.0f, 2.0f, "ThrowProbe: opening or closing bundle or message while message is in progress"}};
    for (const auto& c : cases) {
        host::ValueChannel which(c.which);
        testing_support::SinkCapture sinks;
        Instance probe(module.get());
        probe.Link(0, &which);
        // Twice: a handler that works once but leaves the run-time's state broken fails the second.
        FIELD_CHECK_EQ(probe.Evaluate(), c.status);
        FIELD_CHECK_EQ(probe.Evaluate(), c.status);
        // One line for each evaluation; the capture is new in each round, so nothing carries over
        // from the case before.
        FIELD_CHECK_EQ(sinks.Count(c.line), 2);
    }
}

FIELD_TEST(PortflingSendsWhatPortcatchReceivesOnLoopback) {
    auto flingModule = Open("Portfling");
    auto catchModule = Open("Portcatch");
    if (!flingModule || !catchModule) return;
    const std::uint16_t port = testing_support::FreeUdpPort();
    // A float holds every integer up to 16777216 exactly, so no port number is rounded on its way
    // through the channel.
    host::ValueChannel portValue(static_cast<float>(port));
    host::ValueChannel textMode(0.0f);
    host::TextChannel received, sender;
    host::ValueChannel senderPort;
    host::TextChannel remote("127.0.0.1"), payload("field build");
    // Stands outside the block below so that it outlives both instances and catches what their
    // destructors write.
    testing_support::SinkCapture sinks;
    {
        Instance catcher(catchModule.get());
        catcher.Link(1, &portValue);
        catcher.Link(2, &textMode);
        catcher.Link(3, &received);
        catcher.Link(8, &sender);
        catcher.Link(9, &senderPort);
        // The first evaluation binds; nothing has arrived yet.
        FIELD_CHECK_EQ(catcher.Evaluate(), 0.0f);

        // Made only after the catcher has bound its port: a datagram sent to a port nobody holds
        // is lost, and UDP does not send it again.
        Instance fling(flingModule.get());
        fling.Link(0, &remote);
        fling.Link(1, &portValue);
        fling.Link(2, &textMode);
        fling.Link(3, &payload);
        // The 11 characters of "field build", without a terminator.
        FIELD_CHECK_EQ(fling.Evaluate(), 11.0f);

        float got = 0.0f;
        // Evaluation does not wait for a datagram, so it is repeated, up to 200 times with at
        // least 5 ms between, about a second or more in all. Any result but zero ends the loop, so
        // a negative status shows in the check below at once.
        for (int tries = 0; tries < 200 && got == 0.0f; ++tries) {
            got = catcher.Evaluate();
            if (got == 0.0f) Sleep(5);
        }
        FIELD_CHECK_EQ(got, 11.0f);
        FIELD_CHECK_EQ(std::string(received.GetText() ? received.GetText() : ""), std::string("field build"));
        FIELD_CHECK_EQ(std::string(sender.GetText() ? sender.GetText() : ""), std::string("127.0.0.1"));
        // The test does not choose the port Portfling sends from, so it can only ask that one was
        // reported.
        FIELD_CHECK(senderPort.GetFloat() > 0.0f);
    }
    // Both instances were ended through the host base: their destructors wrote their lines.
    FIELD_CHECK_EQ(sinks.Count("Portcatch: destructor call ..."), 1);
    FIELD_CHECK_EQ(sinks.Count("Portfling: destructor call ..."), 1);
}

FIELD_TEST(DotdabberWritesOnePixel) {
    auto module = Open("Dotdabber");
    if (!module) return;
    host::TextureChannel texture;
    host::Texture* surface = texture.CreateTexture(4, 3);
    // Row and column differ, so exchanging them would write another pixel, (1, 2), and show. Green
    // at 0.5 gives 127.5, which tells truncation (127) from rounding (128).
    host::ValueChannel row(1.0f), col(2.0f), red(1.0f), green(0.5f), blue(0.0f), alpha(1.0f);
    Instance dabber(module.get());
    dabber.Link(0, &texture);
    dabber.Link(1, &row);
    dabber.Link(2, &col);
    dabber.Link(3, &red);
    dabber.Link(4, &green);
    dabber.Link(5, &blue);
    dabber.Link(6, &alpha);
    // Called directly because Dotdabber is no value channel: Evaluate would return its -1000
    // without running it.
    dabber->CallChannel();
    const std::uint8_t* pixel = surface->PixelAt(2, 1);
    // Blue, green, red, alpha; each value times 255, truncated.
    FIELD_CHECK_EQ(static_cast<int>(pixel[0]), 0);
    FIELD_CHECK_EQ(static_cast<int>(pixel[1]), 127);
    FIELD_CHECK_EQ(static_cast<int>(pixel[2]), 255);
    FIELD_CHECK_EQ(static_cast<int>(pixel[3]), 255);
    // Nothing else of the texture changed.
    FIELD_CHECK_EQ(static_cast<int>(surface->PixelAt(1, 1)[2]), 0);
    // The neighbours to the left and above are looked at in their red byte, which a stray write of
    // this colour would turn to 255.
    FIELD_CHECK_EQ(static_cast<int>(surface->PixelAt(2, 0)[2]), 0);
    // Covers what a pixel check cannot see: a write that falls outside the texture's pixels.
    FIELD_CHECK(surface->OutsideBytesIntact());
}
