// Route: what it hands on of what its decoder wrote, when it does not, what it answers, and how it
// walks a bundle with a real Argsifter under a real Bundlesieve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "channelhost/evaluation.h"
#include "channelhost/host_types/drain.h"
#include "channelhost/host_types/route.h"
#include "decoders/argsifter.h"
#include "decoders/bundlesieve.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "tests/support/channels.h"
#include "tests/support/packet_bytes.h"
#include "tests/support/sink_capture.h"

namespace {

using channelhost::Route;
using testing_support::Bytes;
using testing_support::OscBytes;

// A decoder that writes what a test tells it to, as a decoder writes its outputs, and answers.
class ScriptedDecoder : public Aco_FloatChannel {
public:
    ScriptedDecoder() {
        ChannelType t;
        std::snprintf(t.typeName, sizeof t.typeName, "Scripted");
        t.baseTypeGuid = valueTypeGuid;
        SetChannelInterfaceType(t);
    }
    float GetFloat() noexcept override {
        ++evaluations;
        if (address) addressOut->SetText(address);
        if (writeNumber) numberOut->SetFloat(number);
        if (text) textOut->SetText(text);
        return answer;
    }

    host::TextChannel* addressOut = nullptr;
    host::ValueChannel* numberOut = nullptr;
    host::TextChannel* textOut = nullptr;
    const char* address = nullptr;  // null: not written
    bool writeNumber = false;
    float number = 0.0f;
    const char* text = nullptr;
    float answer = 0.0f;
    int evaluations = 0;
};

// Counts its runs and notes what the decoder's outputs held while it ran.
class Then : public A3d_Channel {
public:
    explicit Then(host::ValueChannel* watched = nullptr) : watched_(watched) {}
    void CallChannel() noexcept override {
        ++runs;
        if (watched_) seen = watched_->GetFloat();
    }
    int runs = 0;
    float seen = 0.0f;

private:
    host::ValueChannel* watched_;
};

// A Route over a scripted decoder with one number and one string, and two routes: a fader
// that takes the number, and a name that takes the string.
struct RouteRig {
    host::TextChannel address{"/before"};
    host::ValueChannel number{42.0f};
    host::TextChannel text{"earlier"};
    ScriptedDecoder decoder;
    host::ValueChannel fader{-1.0f};
    host::TextChannel name{"unset"};
    Then faderMoved{&number};
    Then named;
    Route route{{"/1/fader[1-2]", "/name"}};

    RouteRig() {
        decoder.addressOut = &address;
        decoder.numberOut = &number;
        decoder.textOut = &text;
        host::LinkChild(route, Route::decoderSlot, &decoder);
        host::LinkChild(route, Route::addressSlot, &address);
        host::LinkChild(route, Route::numbersSlot, &number);
        host::LinkChild(route, Route::stringsSlot, &text);
        host::LinkChild(route, Route::TargetSlot(0), &fader);
        host::LinkChild(route, Route::ThenSlot(0), &faderMoved);
        host::LinkChild(route, Route::TargetSlot(1), &name);
        host::LinkChild(route, Route::ThenSlot(1), &named);
    }
};

TEST(RouteTest, TakesOnlyWhatTheDecoderWroteInThisEvaluation) {
    struct Case {
        const char* what;
        const char* address;
        bool writeNumber;
        float number;
        const char* text;
        float decoderAnswer;
        float answer;      // what the Route answers
        float fader;       // after the evaluation
        int faderMoved;    // runs of the fader's channel
        const char* name;
        int named;
    } cases[] = {
        {"a fader with its number", "/1/fader1", true, 0.25f, nullptr, 1, 1, 0.25f, 1, "unset", 0},
        {"the pattern's other fader", "/1/fader2", true, 0.75f, nullptr, 1, 1, 0.75f, 1, "unset", 0},
        {"a fader without a number (a string)", "/1/fader1", false, 0, "x", 1, 1, -1, 0, "unset", 0},
        {"a string for the name", "/name", false, 0, "hi", 1, 1, -1, 0, "hi", 1},
        {"the name with a number only", "/name", true, 3, nullptr, 1, 1, -1, 0, "unset", 0},
        {"an address no route has", "/1/fader3", true, 0.5f, nullptr, 1, 1, -1, 0, "unset", 0},
        {"a decoder that did not understand it", "NOT UNDERSTOOD", true, 0.5f, nullptr, 1, 1, -1, 0, "unset", 0},
        {"a decoder that refused it and emptied the address", "", false, 0, nullptr, -1, 1, -1, 0, "unset", 0},
        {"a string message that answers the status before it", "/name", false, 0, "kept", 2, 1, -1, 0, "kept", 1},
        {"nothing came", nullptr, false, 0, nullptr, 0, 0, -1, 0, "unset", 0},
        {"nothing came, after a number: the status before", nullptr, false, 0, nullptr, 2, 1, -1, 0, "unset", 0},
        {"the decoder failed before writing", nullptr, false, 0, nullptr, -3, -3, -1, 0, "unset", 0},
        {"a number written without an address", nullptr, true, 0.5f, nullptr, 1, 1, -1, 0, "unset", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteRig rig;
        rig.decoder.address = c.address;
        rig.decoder.writeNumber = c.writeNumber;
        rig.decoder.number = c.number;
        rig.decoder.text = c.text;
        rig.decoder.answer = c.decoderAnswer;
        EXPECT_EQ(rig.route.GetFloat(), c.answer);
        EXPECT_EQ(rig.decoder.evaluations, 1);
        EXPECT_EQ(rig.fader.GetFloat(), c.fader);
        EXPECT_EQ(rig.faderMoved.runs, c.faderMoved);
        EXPECT_STREQ(rig.name.GetText(), c.name);
        EXPECT_EQ(rig.named.runs, c.named);
    }
}

// A Route changes nothing of what the decoder's outputs hold: between evaluations they hold what
// the decoder wrote now, else what they held before, and a route's channel sees them so too.
TEST(RouteTest, PutsBackWhatTheDecoderDidNotWrite) {
    RouteRig rig;
    rig.decoder.answer = 0.0f;
    rig.route.GetFloat();
    EXPECT_STREQ(rig.address.GetText(), "/before");
    EXPECT_EQ(rig.number.GetFloat(), 42.0f);
    EXPECT_STREQ(rig.text.GetText(), "earlier");

    rig.text.SetText(nullptr);
    rig.decoder.address = "/1/fader1";
    rig.decoder.writeNumber = true;
    rig.decoder.number = 0.5f;
    rig.decoder.answer = 1.0f;
    rig.route.GetFloat();
    EXPECT_STREQ(rig.address.GetText(), "/1/fader1");
    EXPECT_EQ(rig.number.GetFloat(), 0.5f);
    EXPECT_EQ(rig.text.GetText(), nullptr) << "a Text that held no text holds none again";
    EXPECT_EQ(rig.faderMoved.seen, 0.5f) << "the route's channel runs once the outputs are whole again";
}

// A route's n-th Value takes the message's n-th number, its n-th Text the n-th string, all or
// nothing: a message with fewer is taken by no route that wants more.
TEST(RouteTest, AListOfTargetsTakesTheArgumentsInOrderOrNothing) {
    host::TextChannel address;
    host::ValueChannel n[3];
    host::TextChannel s[2];
    auto sifter = testing_support::MakeChannel<Argsifter>();
    host::BufferChannel message;
    host::LinkChild(*sifter, Argsifter::bufferSlot, &message);
    host::LinkChild(*sifter, Argsifter::addressSlot, &address);
    Route route{{"/note"}};
    host::LinkChild(route, Route::decoderSlot, sifter.get());
    host::LinkChild(route, Route::addressSlot, &address);
    host::LinkChild(route, Route::messageSlot, &message);
    for (auto& v : n) {
        host::LinkChild(*sifter, Argsifter::valueSlot, &v);
        host::LinkChild(route, Route::numbersSlot, &v);
    }
    for (auto& t : s) {
        host::LinkChild(*sifter, Argsifter::textSlot, &t);
        host::LinkChild(route, Route::stringsSlot, &t);
    }
    host::ValueChannel pitch{-1}, velocity{-1};
    host::TextChannel instrument{"unset"};
    Then played;
    host::LinkChild(route, Route::TargetSlot(0), &pitch);
    host::LinkChild(route, Route::TargetSlot(0), &instrument);
    host::LinkChild(route, Route::TargetSlot(0), &velocity);
    host::LinkChild(route, Route::ThenSlot(0), &played);
    testing_support::SinkCapture quiet;

    auto send = [&](const Bytes& bytes) {
        message.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return route.GetFloat();
    };
    EXPECT_EQ(send(OscBytes().String("/note").String(",fsi").Float(60).String("piano").Int32(100)), 1.0f);
    EXPECT_EQ(pitch.GetFloat(), 60.0f);
    EXPECT_STREQ(instrument.GetText(), "piano");
    EXPECT_EQ(velocity.GetFloat(), 100.0f);
    EXPECT_EQ(played.runs, 1);
    // The kinds count apart: numbers by numbers, strings by strings.
    send(OscBytes().String("/note").String(",sff").String("organ").Float(61).Float(90));
    EXPECT_EQ(pitch.GetFloat(), 61.0f);
    EXPECT_STREQ(instrument.GetText(), "organ");
    EXPECT_EQ(velocity.GetFloat(), 90.0f);
    EXPECT_EQ(played.runs, 2);
    // One number short: nothing of it is written.
    EXPECT_EQ(send(OscBytes().String("/note").String(",fs").Float(62).String("harp")), 1.0f);
    EXPECT_EQ(pitch.GetFloat(), 61.0f);
    EXPECT_STREQ(instrument.GetText(), "organ");
    EXPECT_EQ(played.runs, 2);
}

// With the Buffer its decoder read, a Route takes only a whole message of the types the decoder
// reads: the Argsifter reads zero bytes for what a message cut short lacks.
TEST(RouteTest, WithTheMessageItTakesOnlyAWholeOne) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool taken;
    } cases[] = {
        {"whole, a float", OscBytes().String("/1/fader1").String(",f").Float(0.5f), true},
        {"whole, an int", OscBytes().String("/1/fader1").String(",i").Int32(1), true},
        {"whole, with bytes after it", OscBytes().String("/1/fader1").String(",f").Float(0.5f).Fill(4, 0), true},
        {"the number cut off", OscBytes().String("/1/fader1").String(",i"), false},
        {"the number cut short", OscBytes().String("/1/fader1").String(",f").Raw("\x3f\x00"), false},
        {"a string cut off before its end", OscBytes().String("/1/fader1").String(",fs").Float(1).Raw("abc"), false},
        {"a string without its padding", OscBytes().String("/1/fader1").String(",fs").Float(1).Raw(std::string("abcd\0", 5)), false},
        {"a type the decoders do not read", OscBytes().String("/1/fader1").String(",fd").Float(1).Fill(8, 0), false},
        {"type tags without their comma", OscBytes().String("/1/fader1").String("f").Float(1), false},
        {"no type tags at all", OscBytes().String("/1/fader1").Float(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::TextChannel address;
        host::ValueChannel number;
        host::TextChannel text;
        host::BufferChannel message;
        auto sifter = testing_support::MakeChannel<Argsifter>();
        host::LinkChild(*sifter, Argsifter::bufferSlot, &message);
        host::LinkChild(*sifter, Argsifter::addressSlot, &address);
        host::LinkChild(*sifter, Argsifter::valueSlot, &number);
        host::LinkChild(*sifter, Argsifter::textSlot, &text);
        Route route{{"/1/fader1"}};
        host::LinkChild(route, Route::decoderSlot, sifter.get());
        host::LinkChild(route, Route::addressSlot, &address);
        host::LinkChild(route, Route::messageSlot, &message);
        host::LinkChild(route, Route::numbersSlot, &number);
        host::ValueChannel fader{-1};
        Then moved;
        host::LinkChild(route, Route::TargetSlot(0), &fader);
        host::LinkChild(route, Route::ThenSlot(0), &moved);
        testing_support::SinkCapture quiet;
        message.SetData(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        EXPECT_EQ(route.GetFloat(), 1.0f) << "a message was read";
        EXPECT_EQ(moved.runs, c.taken ? 1 : 0);
        EXPECT_EQ(fader.GetFloat(), c.taken ? number.GetFloat() : -1.0f);
    }
}

// A bundle walk: the Route answers 1 for every element it read, whether a route took it or not,
// so the Bundlesieve hands on every element, and each fader's message reaches its route.
TEST(RouteTest, UnderABundlesieveEveryElementIsWalked) {
    host::BufferChannel packet, element;
    host::TextChannel address;
    host::ValueChannel number;
    auto sifter = testing_support::MakeChannel<Argsifter>();
    auto sieve = testing_support::MakeChannel<Bundlesieve>();
    host::LinkChild(*sieve, Bundlesieve::packetSlot, &packet);
    host::LinkChild(*sieve, Bundlesieve::messageSlot, &element);
    host::LinkChild(*sifter, Argsifter::bufferSlot, &element);
    host::LinkChild(*sifter, Argsifter::addressSlot, &address);
    host::LinkChild(*sifter, Argsifter::valueSlot, &number);
    Route route{{"/1/fader1", "/1/fader2"}};
    host::LinkChild(route, Route::decoderSlot, sifter.get());
    host::LinkChild(route, Route::addressSlot, &address);
    host::LinkChild(route, Route::messageSlot, &element);
    host::LinkChild(route, Route::numbersSlot, &number);
    host::ValueChannel level1{-1}, level2{-1};
    host::LinkChild(route, Route::TargetSlot(0), &level1);
    host::LinkChild(route, Route::TargetSlot(1), &level2);
    host::LinkChild(*sieve, Bundlesieve::decoderSlot, &route);
    testing_support::SinkCapture quiet;

    const Bytes bundle = OscBytes()
                             .BundleHeader()
                             .Element(OscBytes().String("/1/toggle1").String(",f").Float(1))
                             .Element(OscBytes().String("/1/fader1").String(",f").Float(0.25f))
                             .Element(OscBytes().String("/1/fader1").String(",s").String("x"))
                             .Element(OscBytes().String("/1/fader2").String(",f").Float(0.5f))
                             .Element(OscBytes().String("/ping").String(","));
    packet.SetData(bundle.data(), static_cast<std::int32_t>(bundle.size()));
    EXPECT_EQ(sieve->GetFloat(), 5.0f) << "every element walked";
    EXPECT_EQ(level1.GetFloat(), 0.25f);
    EXPECT_EQ(level2.GetFloat(), 0.5f);
}

// A real Argsifter under a real Bundlesieve, with a Route of two fader routes that also note
// what they were handed, and an `after` that notes the levels once per datagram.
struct FaderRig {
    host::BufferChannel packet, element;
    host::TextChannel address;
    host::ValueChannel number;
    std::unique_ptr<Argsifter> sifter = testing_support::MakeChannel<Argsifter>();
    std::unique_ptr<Bundlesieve> sieve = testing_support::MakeChannel<Bundlesieve>();
    Route route{{"/1/fader1", "/1/fader2"}};
    host::ValueChannel level1{-1}, level2{-1};

    // Notes the value it watches each time it runs.
    class Note : public A3d_Channel {
    public:
        explicit Note(std::vector<host::ValueChannel*> watched) : watched_(std::move(watched)) {}
        void CallChannel() noexcept override {
            std::vector<float> now;
            for (host::ValueChannel* v : watched_) now.push_back(v->GetFloat());
            seen.push_back(now);
        }
        std::vector<std::vector<float>> seen;

    private:
        std::vector<host::ValueChannel*> watched_;
    };
    Note each{{&number}};
    Note after{{&level1, &level2}};
    testing_support::SinkCapture quiet;

    FaderRig() {
        host::LinkChild(*sieve, Bundlesieve::packetSlot, &packet);
        host::LinkChild(*sieve, Bundlesieve::messageSlot, &element);
        host::LinkChild(*sieve, Bundlesieve::decoderSlot, &route);
        host::LinkChild(*sifter, Argsifter::bufferSlot, &element);
        host::LinkChild(*sifter, Argsifter::addressSlot, &address);
        host::LinkChild(*sifter, Argsifter::valueSlot, &number);
        host::LinkChild(route, Route::decoderSlot, sifter.get());
        host::LinkChild(route, Route::addressSlot, &address);
        host::LinkChild(route, Route::messageSlot, &element);
        host::LinkChild(route, Route::numbersSlot, &number);
        host::LinkChild(route, Route::TargetSlot(0), &level1);
        host::LinkChild(route, Route::TargetSlot(1), &level2);
        host::LinkChild(route, Route::ThenSlot(0), &each);
        host::LinkChild(route, Route::ThenSlot(1), &each);
        host::LinkChild(route, Route::afterSlot, &after);
    }
    // One datagram, walked and then ended as a Drain ends it.
    void Datagram(const Bytes& bytes) {
        packet.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        sieve->GetFloat();
        channelhost::FinishDatagram();
    }
};

Bytes Fader(int n, float value) { return OscBytes().String("/1/fader" + std::to_string(n)).String(",f").Float(value); }

// A bundle is one change: its messages are each routed, and `after` runs once, with all of them;
// a single message runs it once; a datagram that no route took, not at all.
TEST(RouteTest, AfterRunsOncePerDatagramWithEveryMessageOfIt) {
    FaderRig rig;
    rig.Datagram(OscBytes().BundleHeader().Element(Fader(1, 0.25f)).Element(OscBytes().String("/other").String(",f").Float(9))
                     .Element(Fader(2, 0.5f)));
    EXPECT_EQ(rig.after.seen, (std::vector<std::vector<float>>{{0.25f, 0.5f}}));
    EXPECT_EQ(rig.each.seen.size(), 2u) << "each route's own channels still run per message";
    rig.Datagram(Fader(2, 0.75f));
    EXPECT_EQ(rig.after.seen.back(), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(rig.after.seen.size(), 2u);
    rig.Datagram(OscBytes().String("/other").String(",f").Float(1));
    rig.Datagram(OscBytes().BundleHeader().Element(OscBytes().String("/1/fader1").String(",s").String("x")));
    rig.Datagram(Bytes{'h', 'e', 'l', 'l', 'o', '!'});
    EXPECT_EQ(rig.after.seen.size(), 2u) << "no route took anything";
    // A nested bundle ends the walk: the message before it is routed and acts once.
    rig.Datagram(OscBytes().BundleHeader().Element(Fader(1, 0.125f)).Element(OscBytes().BundleHeader().Element(Fader(2, 1))));
    EXPECT_EQ(rig.after.seen.size(), 3u);
    EXPECT_EQ(rig.after.seen.back(), (std::vector<float>{0.125f, 0.75f}));
}

// NaN and the infinities are numbers like any other: a route hands them on as they came.
TEST(RouteTest, NaNAndTheInfinitiesAreHandedOnAsTheyCame) {
    FaderRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rig.Datagram(OscBytes().BundleHeader().Element(Fader(1, 2)).Element(Fader(1, 0.25f)).Element(Fader(1, nan))
                     .Element(Fader(1, -3)));
    ASSERT_EQ(rig.each.seen.size(), 4u) << "four numbers, four routed";
    EXPECT_TRUE(std::isnan(rig.each.seen[2][0]));
    rig.Datagram(Fader(2, nan));
    EXPECT_TRUE(std::isnan(rig.level2.GetFloat()));
    rig.Datagram(Fader(1, -inf));
    EXPECT_EQ(rig.level1.GetFloat(), -inf);
    rig.Datagram(Fader(2, inf));
    EXPECT_EQ(rig.level2.GetFloat(), inf);
    EXPECT_EQ(rig.after.seen.size(), 4u);
}

// What a route writes never changes what it or a later route reads, even where the targets are
// the very channels the Route reads from (the loader refuses such a graph; built by hand, it
// must still route right and touch no freed memory).
TEST(RouteTest, EverySourceIsReadBeforeAnyTargetIsWritten) {
    host::TextChannel address;
    host::ValueChannel n1, n2;
    host::TextChannel s1;
    host::BufferChannel message;
    auto sifter = testing_support::MakeChannel<Argsifter>();
    host::LinkChild(*sifter, Argsifter::bufferSlot, &message);
    host::LinkChild(*sifter, Argsifter::addressSlot, &address);
    host::LinkChild(*sifter, Argsifter::textSlot, &s1);
    host::LinkChild(*sifter, Argsifter::valueSlot, &n1);
    host::LinkChild(*sifter, Argsifter::valueSlot, &n2);
    Route route{{"/swap", "/label", "/b"}};
    host::LinkChild(route, Route::decoderSlot, sifter.get());
    host::LinkChild(route, Route::addressSlot, &address);
    host::LinkChild(route, Route::messageSlot, &message);
    host::LinkChild(route, Route::numbersSlot, &n1);
    host::LinkChild(route, Route::numbersSlot, &n2);
    host::LinkChild(route, Route::stringsSlot, &s1);
    host::LinkChild(route, Route::TargetSlot(0), &n2);
    host::LinkChild(route, Route::TargetSlot(0), &n1);
    host::LinkChild(route, Route::TargetSlot(1), &address);
    Then b;
    host::LinkChild(route, Route::ThenSlot(2), &b);
    testing_support::SinkCapture quiet;
    auto send = [&](const Bytes& bytes) {
        message.SetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        route.GetFloat();
    };
    send(OscBytes().String("/swap").String(",ff").Float(1).Float(2));
    EXPECT_EQ(n2.GetFloat(), 1.0f);
    EXPECT_EQ(n1.GetFloat(), 2.0f);
    // The route to the address Text writes a string longer than the address into it: the later
    // routes match the message's address, not what a route wrote.
    send(OscBytes().String("/label").String(",s").String("/b" + std::string(100, 'x')));
    send(OscBytes().String("/label").String(",s").String("/b"));
    EXPECT_STREQ(address.GetText(), "/b");
    EXPECT_EQ(b.runs, 0) << "no message to /b came";
}

}  // namespace
