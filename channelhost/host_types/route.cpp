/*
 * Hands one decoded message to the routes of a table whose patterns fit its address. GetFloat
 * saves and blanks the decoder's outputs with Mark, evaluates the decoder, and counts an output
 * that is no longer blank as written by this message. Take copies those arguments to a route's
 * targets, PutBack restores the outputs that stayed blank, and last the taken routes' channels are
 * evaluated. Make builds the patterns and Link fills each route's slots by the same index, so the
 * two must agree on it. marks_ holds the address first, then the numbers, then the strings.
 */
#include "channelhost/host_types/route.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "channelhost/address_match.h"
#include "channelhost/evaluation.h"
#include "channelhost/problems.h"
#include "host/channel_ops.h"
#include "host/type_records.h"
#include "osc/wire_format.h"

namespace channelhost {

namespace {

constexpr GUID routeTypeGuid{0x3B7E2C94, 0x8D15, 0x4F60, {0xA2, 0x4B, 0x91, 0x6C, 0x0E, 0xD3, 0x75, 0x1A}};

// The fields of one route of the table.
constexpr const char* routeFields[] = {"pattern", "to", "then"};

// Whether the `size` bytes at `p` hold one whole OSC message of the arguments the decoders read:
// an address, a type tag string beginning with ',', and for each of its tags an int32, a float32
// or a string, every one ending within the bytes.
bool IsWholeMessage(const std::uint8_t* p, std::size_t size) {
    // Moves only past bytes already checked, so it stays at most size and size - at cannot wrap
    // around. For "/a", ",i" and an int32 it goes 4, 8, 12: twelve bytes are whole, eleven are
    // not, as 3 are left where 4 are needed.
    std::size_t at = 0;
    auto string = [&](std::size_t& length) {
        length = oscwire::MeasureString(p + at, size - at);
        if (length == oscwire::unterminated || oscwire::StringSize(length) > size - at) return false;
        at += oscwire::StringSize(length);
        return true;
    };
    std::size_t addressLength = 0;
    if (size == 0 || p[0] != oscwire::messageStart || !string(addressLength)) return false;
    const std::size_t tagsAt = at;
    std::size_t tagCount = 0;
    // An address that fills the bytes exactly leaves no tag to read, so the bound is tested before
    // p[at].
    if (at >= size || p[at] != oscwire::typeTagStart || !string(tagCount)) return false;
    // tagCount includes the leading comma, so the tags begin at 1: ",if" measures 3 and its tags
    // are at 1 and 2.
    for (std::size_t i = 1; i < tagCount; ++i) {
        const char tag = static_cast<char>(p[tagsAt + i]);
        if (tag == oscwire::tagInt32 || tag == oscwire::tagFloat32) {
            if (size - at < 4) return false;
            at += 4;
        } else if (tag == oscwire::tagString) {
            std::size_t length = 0;
            if (!string(length)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

const ChannelType& RouteChannelType() {
    static const ChannelType t = host::MakeHostType("Route", routeTypeGuid, valueTypeGuid);
    return t;
}

// taken_ is sized from patterns_, not from the parameter, which has been moved from by then; this
// needs patterns_ declared before taken_ in the class.
Route::Route(std::vector<std::string> patterns) : patterns_(std::move(patterns)), taken_(patterns_.size(), 0) {
    SetChannelInterfaceType(RouteChannelType());
    SetChannelName("Route");
    host::DefineHostSlot(*this, decoderSlot, false, "Value", valueTypeGuid, "the decoder, evaluated");
    host::DefineHostSlot(*this, addressSlot, false, "Text", textTypeGuid, "the address the decoder writes");
    host::DefineHostSlot(*this, messageSlot, false, "Buffer", bufferTypeGuid, "the message the decoder reads");
    host::DefineHostSlot(*this, numbersSlot, true, "Value", valueTypeGuid, "the numbers the decoder writes");
    host::DefineHostSlot(*this, stringsSlot, true, "Text", textTypeGuid, "the strings the decoder writes");
    for (std::size_t r = 0; r < patterns_.size(); ++r) {
        // "OUT": these are written, so the graph's picture points at them.
        const std::string targets = "OUT the arguments of " + patterns_[r];
        const std::string then = "evaluated after " + patterns_[r];
        host::DefineHostSlot(*this, TargetSlot(r), true, anyTypeName, anyTypeGuid, targets.c_str());
        host::DefineHostSlot(*this, ThenSlot(r), false, anyTypeName, anyTypeGuid, then.c_str());
    }
}

// Reports problems with their place in the table, but makes a Route in any case. When the table is
// missing, no list or too long, the Route has no patterns and Link leaves without linking a route.
A3d_Channel* Route::Make(HostTypeInput& input) {
    FieldReader& fields = input.fields;
    ProblemList& problems = fields.Problems();
    if (!fields.Has("address"))
        problems.Add(fields.Where("address"), "missing; a Route needs the Text its decoder writes the address into "
                                              "(an Argsifter's slot 1, a Harkport's slot 7)");
    std::vector<std::string> patterns;
    const Json* routes = fields.Find("routes");
    if (!routes) {
        problems.Add(fields.Where("routes"), "missing; a Route needs its table, a list of routes such as "
                                             "{\"pattern\": \"/1/fader1\", \"to\": \"fader\", \"then\": \"send\"}");
    } else if (!routes->is_array()) {
        problems.Add(fields.Where("routes"), "must be a list of routes, not " + Describe(*routes));
    } else if (routes->size() > maxRoutes) {
        problems.Add(fields.Where("routes"), "a Route takes at most " + std::to_string(maxRoutes) + " routes, not " +
                                                 std::to_string(routes->size()));
    } else {
        for (std::size_t i = 0; i < routes->size(); ++i) {
            const Json& route = (*routes)[i];
            const std::string where = fields.Where("routes") + " [" + std::to_string(i) + "]";
            // Added before the checks, so route i keeps index i even when it is wrong. Without a
            // usable pattern the text stays empty, which GetFloat never lets match.
            patterns.emplace_back();
            if (!route.is_object()) {
                problems.Add(where, "a route is an object with \"pattern\" and \"to\" or \"then\", not " + Describe(route));
                continue;
            }
            for (const auto& item : route.items()) {
                bool known = false;
                for (const char* f : routeFields) known = known || item.key() == f;
                if (!known)
                    problems.Add(where + ", " + FieldLabel(item.key()),
                                 "not a field of a route (its fields: pattern, to, then)");
            }
            auto pattern = route.find("pattern");
            if (pattern == route.end()) {
                problems.Add(where, "has no \"pattern\": the OSC address pattern of the messages it takes");
            } else if (!pattern->is_string()) {
                problems.Add(where + ", " + FieldLabel("pattern"), "must be an OSC address pattern text, not " +
                                                                      Describe(*pattern));
            } else if (std::string problem = AddressPatternProblem(pattern->get_ref<const std::string&>());
                       !problem.empty()) {
                problems.Add(where + ", " + FieldLabel("pattern"), "not an address pattern: " + problem);
            } else {
                patterns.back() = pattern->get<std::string>();
            }
            if (!route.contains("to") && !route.contains("then"))
                problems.Add(where, "does nothing: give it \"to\" (the Values and Texts that take the message's "
                                    "arguments), \"then\" (the channel evaluated for the message), or both");
        }
    }
    return new Route(std::move(patterns));
}

void Route::Link(FieldLinker& linker) {
    const Json& definition = linker.Definition();
    Route& route = static_cast<Route&>(linker.Channel());
    auto routes = definition.find("routes");
    // Make has already reported a table of the wrong shape, so nothing is added here. Equal sizes
    // are what lets one index serve both the file's list and the Route's slots.
    if (routes == definition.end() || !routes->is_array() || routes->size() != route.patterns_.size()) return;
    const std::int32_t numbers = host::GetLinkCount(route, numbersSlot);
    const std::int32_t strings = host::GetLinkCount(route, stringsSlot);
    for (std::size_t i = 0; i < routes->size(); ++i) {
        const Json& entry = (*routes)[i];
        if (!entry.is_object()) continue;
        const std::string where = linker.Where("routes") + " [" + std::to_string(i) + "]";
        if (auto to = entry.find("to"); to != entry.end()) {
            const std::string toWhere = where + ", " + FieldLabel("to");
            std::int32_t values = 0;
            std::int32_t texts = 0;
            auto target = [&](const Json& name, const std::string& at) {
                // false, as a target is written and not evaluated; the channel of "then" is linked
                // with true.
                A3d_Channel* linked = linker.Link(TargetSlot(i), name, at, false);
                if (!linked) return;
                const ChannelType type = linked->GetChannelType();
                // Counted by kind because Take numbers Values and Texts apart: a Value, a Text and
                // a Value need two numbers and one string.
                if (type.typeGuid == valueTypeGuid) {
                    ++values;
                } else if (type.typeGuid == textTypeGuid) {
                    ++texts;
                } else {
                    linker.Problem(at, "a route writes the message's arguments into Values and Texts, not into " +
                                           Quoted(name.get<std::string>()) + " of type " + type.typeName);
                }
            };
            if (to->is_array()) {
                for (std::size_t n = 0; n < to->size(); ++n) target((*to)[n], toWhere + " [" + std::to_string(n) + "]");
            } else if (to->is_string()) {
                target(*to, toWhere);
            } else {
                linker.Problem(toWhere, "must be a channel name or a list of them, not " + Describe(*to));
            }
            // A route's n-th Value takes the decoder's n-th number: one it cannot have is a route
            // that never takes a message.
            if (values > numbers)
                linker.Problem(toWhere, "takes " + std::to_string(values) + " number(s), but the Route has " +
                                            std::to_string(numbers) + " in \"numbers\" to take them from");
            if (texts > strings)
                linker.Problem(toWhere, "takes " + std::to_string(texts) + " string(s), but the Route has " +
                                            std::to_string(strings) + " in \"strings\" to take them from");
        }
        if (auto then = entry.find("then"); then != entry.end())
            linker.Link(ThenSlot(i), *then, where + ", " + FieldLabel("then"), true);
    }
    // Only a warning, since the graph can run without the Buffer: WholeMessage then lets every
    // message through.
    A3d_Channel* decoder = route.GetChildFromLinkPosition(decoderSlot, 0);
    if (decoder && !route.GetChildFromLinkPosition(messageSlot, 0) &&
        std::strcmp(decoder->GetChannelType().typeName, "Argsifter") == 0)
        linker.Warning(linker.Where("message"),
                       "not given; an Argsifter reads zero bytes for the arguments a message cut short lacks, and "
                       "only with the Buffer it reads can the Route tell such a message from a whole one");
}

// Saves what an output holds and blanks it, a Text with null and a Value with NaN. It has to come
// before the decoder is evaluated, or what the decoder wrote would be blanked.
void Route::Mark(A3d_Channel* channel, bool isText, std::size_t index) {
    // Grown before m is taken, since a resize may move the elements and leave the reference
    // dangling.
    if (index >= marks_.size()) marks_.resize(index + 1);
    Marked& m = marks_[index];
    // The slots take only Texts and Values; anything else is no output of the decoder's.
    const bool fits = isText ? A3d_As<A3d_TextChannel>(channel) != nullptr : A3d_As<Aco_FloatChannel>(channel) != nullptr;
    m.channel = fits ? channel : nullptr;
    m.isText = isText;
    if (!m.channel) return;
    if (isText) {
        A3d_TextChannel* text = A3d_As<A3d_TextChannel>(channel);
        const char* held = text->GetText();
        // Tells a null text from an empty one, which m.text alone could not.
        m.hadText = held != nullptr;
        if (held) m.text.assign(held);
        text->SetText(nullptr);
    } else {
        Aco_FloatChannel* value = A3d_As<Aco_FloatChannel>(channel);
        // The qualified call goes past any override, so the Value is read without running a
        // derived class's GetFloat.
        m.value = value->Aco_FloatChannel::GetFloat();
        value->SetFloat(std::numeric_limits<float>::quiet_NaN());
    }
}

// Tells blank from not blank, so it has meaning only between Mark and PutBack: once old content is
// back, an unwritten output looks written.
bool Route::WrittenNow(const Marked& m) const {
    if (!m.channel) return false;
    if (m.isText) return A3d_As<A3d_TextChannel>(m.channel)->GetText() != nullptr;
    return !std::isnan(A3d_As<Aco_FloatChannel>(m.channel)->Aco_FloatChannel::GetFloat());
}

// Without this, a message with one number would leave NaN in the Value meant for a second.
void Route::PutBack(Marked& m) {
    if (!m.channel || WrittenNow(m)) return;
    if (m.isText)
        A3d_As<A3d_TextChannel>(m.channel)->SetText(m.hadText ? m.text.c_str() : nullptr);
    else
        A3d_As<Aco_FloatChannel>(m.channel)->SetFloat(m.value);
}

// With no Buffer linked there is nothing to check, and the message counts as whole. A size of 0 or
// less fails before the cast to an unsigned type.
bool Route::WholeMessage() const {
    const A3d_BufferChannel* message = A3d_As<A3d_BufferChannel>(GetChildFromLinkPosition(messageSlot, 0));
    if (!message) return true;
    const std::int32_t size = message->GetSize();
    return size > 0 && IsWholeMessage(message->GetData(), static_cast<std::size_t>(size));
}

// Gives a route all its arguments or none: the first pass only checks, the second writes. The n-th
// Value takes the n-th number and the n-th Text the n-th string, however the two are mixed. With
// no targets it answers true, so a route with only "then" depends on the address and message
// alone.
bool Route::Take(std::size_t route, std::size_t numbers, std::size_t strings) {
    const std::int32_t slot = TargetSlot(route);
    const std::int32_t count = host::GetLinkCount(*this, slot);
    // Every argument the route wants must be this message's before any is written.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t value = 0;
        std::size_t text = 0;
        for (std::int32_t n = 0; n < count; ++n) {
            A3d_Channel* target = GetChildFromLinkPosition(slot, n);
            if (A3d_TextChannel* t = A3d_As<A3d_TextChannel>(target)) {
                // With two numbers and one string, the first Text reads marks_[3]. The count rises
                // in the same step, so a second Text makes it 2, more than 1, and the route is
                // refused before marks_[4] is looked at.
                const std::size_t from = 1 + numbers + text++;
                if (text > strings || !WrittenNow(marks_[from])) return false;
                if (pass == 1) t->SetText(A3d_As<A3d_TextChannel>(marks_[from].channel)->GetText());
            } else if (Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(target)) {
                const std::size_t from = 1 + value++;
                if (value > numbers || !WrittenNow(marks_[from])) return false;
                if (pass == 1) v->SetFloat(A3d_As<Aco_FloatChannel>(marks_[from].channel)->Aco_FloatChannel::GetFloat());
            }
        }
    }
    return true;
}

float Route::GetFloat() noexcept {
    // When CheckRenderCount answers false the last answer is repeated: no output is blanked, and
    // neither the decoder nor a route's channel is evaluated.
    if (!CheckRenderCount()) return currentValue;
    const std::size_t numbers = static_cast<std::size_t>(host::GetLinkCount(*this, numbersSlot));
    const std::size_t strings = static_cast<std::size_t>(host::GetLinkCount(*this, stringsSlot));
    Mark(GetChildFromLinkPosition(addressSlot, 0), true, 0);
    for (std::size_t n = 0; n < numbers; ++n)
        Mark(GetChildFromLinkPosition(numbersSlot, static_cast<std::int32_t>(n)), false, 1 + n);
    for (std::size_t n = 0; n < strings; ++n)
        Mark(GetChildFromLinkPosition(stringsSlot, static_cast<std::int32_t>(n)), true, 1 + numbers + n);

    float status = 0.0f;
    if (A3d_Channel* decoder = GetChildFromLinkPosition(decoderSlot, 0)) EvaluateChannel(*decoder, status);

    // Asked before PutBack, after which an old address would look like a new one.
    const bool read = WrittenNow(marks_[0]);
    const char* address = read ? A3d_As<A3d_TextChannel>(marks_[0].channel)->GetText() : nullptr;
    const bool message = address && address[0] == oscwire::messageStart && WholeMessage();
    // Every route is tried, so one message may be taken by several. Take stands last because it
    // writes to the targets. All of this is done before the first channel is evaluated, so a
    // target shared by two taken routes holds the later one's argument by then.
    for (std::size_t r = 0; r < patterns_.size(); ++r)
        taken_[r] = message && !patterns_[r].empty() && MatchesAddressPattern(patterns_[r], address) &&
                    Take(r, numbers, strings);
    // Has to follow the last Take, which needs the blanks. The forward order also suits a Value
    // linked twice: its first mark holds the real number, and the second, which saved only NaN,
    // finds the number back and does nothing.
    for (std::size_t n = 0; n < 1 + numbers + strings; ++n) PutBack(marks_[n]);
    // After the decoder's outputs are whole again: a route's channel may read them too.
    for (std::size_t r = 0; r < patterns_.size(); ++r) {
        if (!taken_[r]) continue;
        float ignored = 0.0f;
        if (A3d_Channel* then = GetChildFromLinkPosition(ThenSlot(r), 0)) EvaluateChannel(*then, ignored);
    }
    // A written address gives 1 whatever the decoder answered, and so does a status of 3. With no
    // address written, 0 and -1 are passed on as they are.
    currentValue = read || status > 0.0f ? 1.0f : status;
    return currentValue;
}

}  // namespace channelhost
