/*
 * Routes decoded OSC messages: it evaluates a decoder, finds out from write counts which of the
 * decoder's outputs this evaluation wrote, and hands the message to the routes whose pattern
 * matches its address. Before a graph runs, Make turns the file's table into patterns, the
 * constructor lays out two slots per route, and Link fills them; the position in the table ties
 * these together, so it must be the same in all three. While it runs, GetFloat copies the message,
 * lets the matching routes write their targets, and only then evaluates their channels. What
 * should happen once per datagram is put off to AtDatagramEnd.
 */
#include "channelhost/host_types/route.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "channelhost/evaluation.h"
#include "channelhost/host_types/registry.h"
#include "channelhost/plugin_slots.h"
#include "channelhost/problems.h"
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/type_records.h"
#include "osc/wire_format.h"

namespace channelhost {

namespace {

// The type's identity beside its name; it must differ from the GUID of any other channel type,
// since types are told apart by it, as HostValue and HostText do.
constexpr GUID routeTypeGuid{0x3B7E2C94, 0x8D15, 0x4F60, {0xA2, 0x4B, 0x91, 0x6C, 0x0E, 0xD3, 0x75, 0x1A}};

// The fields of one route of the table.
constexpr const char* routeFields[] = {"pattern", "to", "then"};

// Whether the `size` bytes at `p` hold one whole OSC message of the arguments the decoders read:
// an address, a type tag string beginning with ',', and for each of its tags an int32, a float32
// or a string, every one ending within the bytes.
bool IsWholeMessage(const std::uint8_t* p, std::size_t size) {
    // `at` is the next unread byte and never passes `size`: each step forward is checked against
    // size - at first, so that unsigned difference cannot wrap. Example: "/a" takes 4 bytes with
    // its padding, ",i" another 4 and the int32 the last 4, 12 in all; given 10 bytes, size - at
    // is 2 at the argument and the answer is false.
    std::size_t at = 0;
    auto string = [&](std::size_t& length) {
        length = oscwire::MeasureString(p + at, size - at);
        // The unterminated mark must be tested before the length is used, as it is no length. A
        // string whose end is there but whose padding is cut off fails too, by the second test.
        if (length == oscwire::unterminated || oscwire::StringSize(length) > size - at) return false;
        at += oscwire::StringSize(length);
        return true;
    };
    std::size_t addressLength = 0;
    if (size == 0 || p[0] != oscwire::messageStart || !string(addressLength)) return false;
    const std::size_t tagsAt = at;
    std::size_t tagCount = 0;
    // A message that ends after its address, with no type tags at all, is not whole here, though
    // it would need no arguments.
    if (at >= size || p[at] != oscwire::typeTagStart || !string(tagCount)) return false;
    // Starts at 1 to pass over the ',' that opens the tags. The tags are read through `tagsAt`,
    // because `at` has already moved on to the arguments.
    for (std::size_t i = 1; i < tagCount; ++i) {
        const char tag = static_cast<char>(p[tagsAt + i]);
        if (tag == oscwire::tagInt32 || tag == oscwire::tagFloat32) {
            if (size - at < 4) return false;
            at += 4;
        } else if (tag == oscwire::tagString) {
            std::size_t length = 0;
            if (!string(length)) return false;
        } else {
            // The size of an argument of another type is not known here, so nothing after it could
            // be found; the whole message is refused.
            return false;
        }
    }
    // Bytes left over after the last argument do not matter: only what the tags announce must be
    // there.
    return true;
}

// The host's own Value or Text at `channel`, whose writes are counted; null for anything else.
host::ValueChannel* HostValue(A3d_Channel* channel) {
    // The GUID test is what makes the cast below valid: static_cast checks nothing at run time, so
    // a plug-in's own value channel must be turned away here and not merely fail later.
    if (!channel || channel->GetChannelType().typeGuid != valueTypeGuid) return nullptr;
    return static_cast<host::ValueChannel*>(static_cast<Aco_FloatChannel*>(channel));
}
host::TextChannel* HostText(A3d_Channel* channel) {
    if (!channel || channel->GetChannelType().typeGuid != textTypeGuid) return nullptr;
    return static_cast<host::TextChannel*>(static_cast<A3d_TextChannel*>(channel));
}

std::string TypeNameOf(A3d_Channel& channel) {
    const ChannelType type = channel.GetChannelType();
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read within its bounds.
    return std::string(type.typeName, strnlen(type.typeName, sizeof type.typeName));
}

// strncmp stops at the end of a shorter text, so "OU" does not begin with "OUT " and nothing is
// read past it. The blank in "OUT " matters as well: a description starting with "OUTER" does not
// count.
bool Begins(const char* text, const char* word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

// Every channel that `channel` writes as a decoder: what is linked at a plug-in's OUT slots, of
// it and of every channel it evaluates, however deep.
void CollectOutputs(A3d_Channel& channel, std::set<const A3d_Channel*>& outputs, std::set<const A3d_Channel*>& seen) {
    // A channel already in `seen` is not walked again: this ends the walk when links form a loop,
    // and saves repeating a child shared by several parents.
    if (!seen.insert(&channel).second) return;
    // Host types are left out because their descriptions can begin with "OUT " too: a Route names
    // its target slots so. Without this test the targets of a Route below the decoder would pass
    // for outputs of the decoder.
    const bool plugin = FindHostType(TypeNameOf(channel)) == nullptr;
    for (std::int32_t slot = 0; slot < host::GetSlotCount(channel); ++slot) {
        const ChildCreation* definition = host::GetSlotDefinition(channel, slot);
        const bool written = plugin && definition && Begins(definition->description, "OUT ");
        for (std::int32_t n = 0; n < host::GetLinkCount(channel, slot); ++n) {
            A3d_Channel* child = channel.GetChildFromLinkPosition(slot, n);
            if (!child) continue;
            if (written) outputs.insert(child);
            // Goes down through each child with slots of its own, whether it is evaluated or only
            // read; a channel without slots ends the branch.
            if (host::GetSlotCount(*child) > 0) CollectOutputs(*child, outputs, seen);
        }
    }
}

}  // namespace

// Made on the first call and shared by all Routes, which give it to the host in their constructor.
const ChannelType& RouteChannelType() {
    static const ChannelType t = host::MakeHostType("Route", routeTypeGuid, valueTypeGuid);
    return t;
}

// Needs one pattern for each route of the file's table, in its order: route r owns patterns_[r],
// taken_[r], TargetSlot(r) and ThenSlot(r). A route that was wrong in the file still has its place
// here, with an empty pattern.
Route::Route(std::vector<std::string> patterns) : taken_(patterns.size(), 0) {
    patterns_.reserve(patterns.size());
    for (const std::string& p : patterns) patterns_.emplace_back(p);
    SetChannelInterfaceType(RouteChannelType());
    SetChannelName("Route");
    host::DefineHostSlot(*this, decoderSlot, false, "Value", valueTypeGuid, "the decoder, evaluated");
    host::DefineHostSlot(*this, addressSlot, false, "Text", textTypeGuid, "the address the decoder writes");
    host::DefineHostSlot(*this, messageSlot, false, "Buffer", bufferTypeGuid, "the message the decoder reads");
    host::DefineHostSlot(*this, numbersSlot, true, "Value", valueTypeGuid, "the numbers the decoder writes");
    host::DefineHostSlot(*this, stringsSlot, true, "Text", textTypeGuid, "the strings the decoder writes");
    // The field's name: the picture labels the link so.
    host::DefineHostSlot(*this, afterSlot, true, anyTypeName, anyTypeGuid, "after");
    // The number of slots depends on the table, so Link may only use the slots of routes that were
    // counted here.
    for (std::size_t r = 0; r < patterns.size(); ++r) {
        // Named by the pattern, as the graph's picture labels them; "OUT": these are written.
        const std::string targets = "OUT " + patterns[r];
        const std::string then = "then " + patterns[r];
        host::DefineHostSlot(*this, TargetSlot(r), true, anyTypeName, anyTypeGuid, targets.c_str());
        host::DefineHostSlot(*this, ThenSlot(r), true, anyTypeName, anyTypeGuid, then.c_str());
    }
}

// Checks the table's form and the patterns; the names in "to" and "then" wait for Link, when the
// channels they name exist. If "routes" is missing, no list or too long, the Route is made with no
// patterns at all and Link then passes over the table.
A3d_Channel* Route::Make(HostTypeInput& input) {
    FieldReader& fields = input.fields;
    ProblemList& problems = fields.Problems();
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
            // The place is taken before anything is checked, so that a wrong route does not shift
            // those after it: if route 1 of three is wrong, patterns holds the first, an empty
            // text and the third, and Link still finds the third at index 2.
            patterns.emplace_back();
            if (!route.is_object()) {
                problems.Add(where, "a route is an object with \"pattern\" and \"to\" or \"then\", not " + Describe(route));
                continue;
            }
            // A misspelt field is reported by name and the checks go on, so one run can show
            // several problems of the same route.
            for (const auto& item : route.items()) {
                bool known = false;
                for (const char* f : routeFields) known = known || item.key() == f;
                if (!known)
                    problems.Add(where + ", " + FieldLabel(item.key()),
                                 "not a field of a route (its fields: pattern, to, then)");
            }
            auto pattern = route.find("pattern");
            const std::string patternWhere = where + ", " + FieldLabel("pattern");
            if (pattern == route.end()) {
                problems.Add(where, "has no \"pattern\": the OSC address pattern of the messages it takes");
            } else if (!pattern->is_string()) {
                problems.Add(patternWhere, "must be an OSC address pattern text, not " + Describe(*pattern));
            } else if (const std::string& text = pattern->get_ref<const std::string&>(); text.empty()) {
                // From here the tests go from the plain to the fine, and only the first that fails
                // is reported: an empty text, then one like "1/fader1" without its slash, then a
                // fault inside the pattern.
                problems.Add(patternWhere, "is empty; an OSC address pattern begins with '/'");
            } else if (text[0] != '/') {
                problems.Add(patternWhere, "would never match: an OSC address, and so its pattern, begins with '/'");
            } else if (std::string problem = AddressPatternProblem(text); !problem.empty()) {
                problems.Add(patternWhere, "not an address pattern: " + problem);
            } else {
                // Reached only by a text that passed all tests; otherwise the empty placeholder
                // stays.
                patterns.back() = text;
            }
            if (!route.contains("to") && !route.contains("then"))
                problems.Add(where, "does nothing: give it \"to\" (the Values and Texts that take the message's "
                                    "arguments), \"then\" (the channels evaluated for the message), or both");
        }
    }
    return new Route(std::move(patterns));
}

namespace {

// Links the decoder's own outputs at the Route's slots that the file leaves to them: the
// address, numbers and strings an Argsifter or a Harkport writes, and the Buffer an Argsifter
// reads.
void TakeDecoderOutputs(FieldLinker& linker, Route& route, A3d_Channel* decoder) {
    const Json& definition = linker.Definition();
    // Null in two cases: no decoder was linked, or its type is not one whose slots are known here.
    // Then the file itself must name the address; numbers, strings and message may stay out
    // without a problem.
    const DecoderSlots* slots = decoder ? FindDecoderSlots(TypeNameOf(*decoder)) : nullptr;
    if (!slots) {
        if (!definition.contains("address"))
            linker.Problem(linker.Where("address"),
                           "missing; a Route needs the Text its decoder writes the address into (an Argsifter's slot 1, "
                           "a Harkport's slot 7), which it finds itself only over an Argsifter or a Harkport");
        return;
    }
    auto take = [&](const char* field, std::int32_t routeSlot, std::int32_t decoderSlot) {
        // A field in the file wins over the decoder's own outputs, even when it is an empty list.
        // A negative slot means that the decoder has nothing of the kind to take.
        if (decoderSlot < 0 || definition.contains(field)) return;
        const std::string where = linker.Where(field) + " (the decoder's slot " + std::to_string(decoderSlot) + ")";
        // Links in the decoder's order, so the Route's n-th number is the decoder's n-th. They go
        // by name through the linker and so get the checks of any child; `evaluated` is false, as
        // the Route only reads them.
        for (std::int32_t n = 0; n < host::GetLinkCount(*decoder, decoderSlot); ++n)
            if (A3d_Channel* output = decoder->GetChildFromLinkPosition(decoderSlot, n))
                linker.Link(routeSlot, Json(output->GetChannelName()), where, false);
    };
    take("address", Route::addressSlot, slots->address);
    take("numbers", Route::numbersSlot, slots->numbers);
    take("strings", Route::stringsSlot, slots->strings);
    take("message", Route::messageSlot, slots->message);
    // Looks at the result rather than at the field: the slot can still be empty here when the
    // decoder has no address channel linked.
    if (!route.GetChildFromLinkPosition(Route::addressSlot, 0))
        linker.Problem(linker.Where("address"), "missing, and the decoder " + Quoted(decoder->GetChannelName()) +
                                                    " has no Text at slot " + std::to_string(slots->address) +
                                                    " to take the address from");
}

// What the Route reads of its decoder must be the host's own Values and Texts, which count their
// writes, and linked where the decoder writes: a channel the decoder only reads (its port, say)
// holds no message.
void CheckSources(FieldLinker& linker, Route& route, A3d_Channel* decoder) {
    std::set<const A3d_Channel*> outputs;
    std::set<const A3d_Channel*> seen;
    // With no decoder the set stays empty and the test against it is skipped below, so that a
    // missing decoder does not also bring a problem for every source.
    if (decoder) CollectOutputs(*decoder, outputs, seen);
    struct Source {
        std::int32_t slot;
        const char* field;
        bool text;
    };
    // The message slot is left out on purpose: the decoder reads that Buffer, so it need not be
    // among its outputs.
    for (const Source s : {Source{Route::addressSlot, "address", true}, Source{Route::numbersSlot, "numbers", false},
                           Source{Route::stringsSlot, "strings", true}}) {
        for (std::int32_t n = 0; n < host::GetLinkCount(route, s.slot); ++n) {
            A3d_Channel* source = route.GetChildFromLinkPosition(s.slot, n);
            if (!source) continue;
            const std::string name = Quoted(source->GetChannelName());
            // The type comes first, because GetFloat can tell a fresh argument from an old one
            // only by the write count, which other channels do not offer.
            if (s.text ? !HostText(source) : !HostValue(source)) {
                linker.Problem(linker.Where(s.field), std::string("must name ") + (s.text ? "Texts" : "Values") +
                                                          ", the host's data channels, not " + name + " of type " +
                                                          TypeNameOf(*source));
            } else if (decoder && !outputs.count(source)) {
                linker.Problem(linker.Where(s.field),
                               name + " is not linked where the decoder " + Quoted(decoder->GetChannelName()) +
                                   " writes (at an OUT slot): the Route would wait for a message in a channel the "
                                   "decoder never writes");
            }
        }
    }
}

}  // namespace

void Route::Link(FieldLinker& linker) {
    const Json& definition = linker.Definition();
    // Down through the value interface to Route; valid because the registry gives this function
    // only in Route's entry.
    Route& route = static_cast<Route&>(static_cast<Aco_FloatChannel&>(linker.Channel()));
    A3d_Channel* decoder = route.GetChildFromLinkPosition(decoderSlot, 0);
    // The order matters: this may add links to the address, message, numbers and strings slots,
    // and the checks, the set of sources and the counts below must see them.
    TakeDecoderOutputs(linker, route, decoder);
    CheckSources(linker, route, decoder);

    // What the Route reads: no route may write there.
    std::set<const A3d_Channel*> sources;
    for (std::int32_t slot : {addressSlot, messageSlot, numbersSlot, stringsSlot})
        for (std::int32_t n = 0; n < host::GetLinkCount(route, slot); ++n) sources.insert(route.GetChildFromLinkPosition(slot, n));

    auto routes = definition.find("routes");
    // The sizes differ when Make refused the table, for example for being too long. No target
    // slots were defined then, so linking by index would reach slots that do not exist.
    if (routes != definition.end() && routes->is_array() && routes->size() == route.patterns_.size()) {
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
                    // Null means that the linker has already reported the name, so nothing more is
                    // said and the target is not counted.
                    A3d_Channel* linked = linker.Link(TargetSlot(i), name, at, false);
                    if (!linked) return;
                    const ChannelType type = linked->GetChannelType();
                    if (sources.count(linked)) {
                        linker.Problem(at, Quoted(name.get<std::string>()) +
                                               " is what the Route reads the message from (its address, numbers, "
                                               "strings or message); a route writes the arguments elsewhere");
                    } else if (type.typeGuid == valueTypeGuid) {
                        // Values and Texts are counted apart because each kind is matched with its
                        // own list: a route to two Values and a Text needs two numbers and one
                        // string. With one channel in "numbers", 2 > 1 is reported below.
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
                    // Anything else, null included, is a problem of this route alone; the loop
                    // goes on with its "then" and the other routes.
                    linker.Problem(toWhere, "must be a channel name or a list of them, not " + Describe(*to));
                }
                // A route's n-th Value takes the decoder's n-th number: one it cannot have is a
                // route that never takes a message.
                if (values > numbers)
                    linker.Problem(toWhere, "takes " + std::to_string(values) + " number(s), but the Route has " +
                                                std::to_string(numbers) + " in \"numbers\" to take them from");
                if (texts > strings)
                    linker.Problem(toWhere, "takes " + std::to_string(texts) + " string(s), but the Route has " +
                                                std::to_string(strings) + " in \"strings\" to take them from");
            }
            // Linked as evaluated, unlike the targets, since the Route runs these channels: a
            // "then" that leads back to this Route must be seen as a loop. A value that is no name
            // is left to the linker to report.
            if (auto then = entry.find("then"); then != entry.end()) {
                const std::string thenWhere = where + ", " + FieldLabel("then");
                if (then->is_array()) {
                    for (std::size_t n = 0; n < then->size(); ++n)
                        linker.Link(ThenSlot(i), (*then)[n], thenWhere + " [" + std::to_string(n) + "]", true);
                } else {
                    linker.Link(ThenSlot(i), *then, thenWhere, true);
                }
            }
        }
    }
    // Belongs to the Route as a whole, so it is linked even when the table was refused.
    if (auto after = definition.find("after"); after != definition.end()) {
        if (after->is_array()) {
            for (std::size_t n = 0; n < after->size(); ++n)
                linker.Link(afterSlot, (*after)[n], linker.Where("after") + " [" + std::to_string(n) + "]", true);
        } else {
            linker.Link(afterSlot, *after, linker.Where("after"), true);
        }
    }
    // Only a warning, as the Route works without the Buffer: WholeMessage then answers true for
    // every message.
    if (decoder && !route.GetChildFromLinkPosition(messageSlot, 0) && TypeNameOf(*decoder) == "Argsifter")
        linker.Warning(linker.Where("message"),
                       "not given; an Argsifter reads zero bytes for the arguments a message cut short lacks, and "
                       "only with the Buffer it reads can the Route tell such a message from a whole one");
}

// A sum, not the largest: GetFloat tries the address against all patterns and does not stop at the
// first match. Patterns of 100 and 300 steps cost 400; a Route without patterns costs 0.
double Route::WorstSteps(std::size_t characters, std::size_t messages) const {
    double steps = 0.0;
    for (const AddressPattern& p : patterns_) steps += p.WorstSteps(characters, messages);
    return steps;
}

// Fills `counts` in a fixed order: the address at 0, then the numbers, then the strings. With two
// numbers and one string the string is at 1 + 2 + 0 = 3, where GetFloat looks for it. The vector
// must already have 1 + numbers + strings places, as nothing is added here. False when there is no
// address or a source is not the host's own Value or Text; true lets GetFloat use these pointers
// without testing them.
bool Route::CountWrites(std::vector<std::uint32_t>& counts) {
    std::size_t at = 0;
    host::TextChannel* address = HostText(GetChildFromLinkPosition(addressSlot, 0));
    counts[at++] = address ? address->Writes() : 0;
    bool fine = address != nullptr;
    for (std::int32_t slot : {numbersSlot, stringsSlot}) {
        for (std::int32_t n = 0; n < host::GetLinkCount(*this, slot); ++n) {
            A3d_Channel* c = GetChildFromLinkPosition(slot, n);
            host::ValueChannel* v = slot == numbersSlot ? HostValue(c) : nullptr;
            host::TextChannel* t = slot == stringsSlot ? HostText(c) : nullptr;
            // A source that cannot be counted gets 0 and still uses up its place, so the ones
            // after it stay where they belong.
            counts[at++] = v ? v->Writes() : t ? t->Writes() : 0;
            fine = fine && (v || t);
        }
    }
    return fine;
}

// Without a Buffer nothing can be checked and the message counts as whole; a linked Buffer of size
// 0 does not.
bool Route::WholeMessage() const {
    const A3d_BufferChannel* message = A3d_As<A3d_BufferChannel>(GetChildFromLinkPosition(messageSlot, 0));
    if (!message) return true;
    const std::int32_t size = message->GetSize();
    return size > 0 && IsWholeMessage(message->GetData(), static_cast<std::size_t>(size));
}

// Gives one route its arguments, all or none. The first pass only checks and the second writes,
// and as both read the same copies, a failure can come only before the first write. Values and
// Texts are counted apart: for targets Value, Text, Value the Values take numbers 0 and 1 and the
// Text takes string 0. A route without targets is taken at once, so that one with only a "then"
// works.
bool Route::Take(std::size_t route) {
    const std::int32_t slot = TargetSlot(route);
    const std::int32_t count = host::GetLinkCount(*this, slot);
    // Every argument the route wants must be this message's before any is written.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t value = 0;
        std::size_t text = 0;
        for (std::int32_t n = 0; n < count; ++n) {
            A3d_Channel* target = GetChildFromLinkPosition(slot, n);
            if (A3d_TextChannel* t = A3d_As<A3d_TextChannel>(target)) {
                const std::size_t from = text++;
                // The range is tested before the flag is read. The flag is false when the decoder
                // did not write that string now, so a text left from an earlier message is not
                // passed on as this one's.
                if (from >= strings_.size() || !stringWritten_[from]) return false;
                if (pass == 1) t->SetText(strings_[from].c_str());
            } else if (Aco_FloatChannel* v = A3d_As<Aco_FloatChannel>(target)) {
                const std::size_t from = value++;
                if (from >= numbers_.size() || !numberWritten_[from]) return false;
                if (pass == 1) v->SetFloat(numbers_[from]);
            }
        }
    }
    return true;
}

float Route::GetFloat() noexcept {
    // When this answers false, the last answer is returned as it stands: the decoder is not run
    // again, and no route takes the same message twice.
    if (!CheckRenderCount()) return currentValue;
    const std::size_t numbers = static_cast<std::size_t>(host::GetLinkCount(*this, numbersSlot));
    const std::size_t strings = static_cast<std::size_t>(host::GetLinkCount(*this, stringsSlot));
    // Sized once to the children linked; an evaluation allocates only when they grow.
    const std::size_t sources = 1 + numbers + strings;
    // Must come before the first CountWrites, which fills these vectors by index.
    if (writesBefore_.size() != sources) {
        writesBefore_.assign(sources, 0);
        writesAfter_.assign(sources, 0);
        numbers_.assign(numbers, 0.0f);
        numberWritten_.assign(numbers, 0);
        strings_.resize(strings);
        stringWritten_.assign(strings, 0);
    }
    // The state before the decoder runs. Only writes between this count and the next belong to the
    // message; earlier ones, by whatever channel, are already in both.
    const bool counted = CountWrites(writesBefore_);

    // Stays 0 when no decoder is linked, and is then the Route's answer.
    float status = 0.0f;
    if (A3d_Channel* decoder = GetChildFromLinkPosition(decoderSlot, 0)) EvaluateChannel(*decoder, status);

    bool read = false;
    bool message = false;
    // Both counts must succeed: that is what makes the unchecked pointers below valid, the address
    // Text's first of all.
    if (counted && CountWrites(writesAfter_)) {
        const char* address = HostText(GetChildFromLinkPosition(addressSlot, 0))->GetText();
        // A write is seen by its count, not by a changed value: the same address decoded twice
        // running is still two messages. Testing for a difference, not for a larger count, also
        // holds when the 32-bit count starts again at 0.
        read = writesAfter_[0] != writesBefore_[0] && address;
        // Narrower than `read`: an address that does not begin as a message's does, or a message
        // cut short, goes to no route but still counts as read in the answer.
        message = read && address[0] == oscwire::messageStart && WholeMessage();
        if (message) {
            // Copied before any route writes: what a route's targets hold never changes what the
            // next route reads.
            address_.assign(address);
            for (std::size_t n = 0; n < numbers; ++n) {
                numberWritten_[n] = writesAfter_[1 + n] != writesBefore_[1 + n];
                // Naming the base class makes this a direct call, not a virtual one, so no
                // GetFloat that the host's Value may define is run; the number is only read.
                numbers_[n] = HostValue(GetChildFromLinkPosition(numbersSlot, static_cast<std::int32_t>(n)))->Aco_FloatChannel::GetFloat();
            }
            for (std::size_t n = 0; n < strings; ++n) {
                const char* text = A3d_As<A3d_TextChannel>(GetChildFromLinkPosition(stringsSlot, static_cast<std::int32_t>(n)))
                                       ->GetText();
                // A string needs both a write and a text: if the decoder wrote null, the copy is
                // empty but the flag stays false, and Take refuses a route that wants it.
                stringWritten_[n] = writesAfter_[1 + numbers + n] != writesBefore_[1 + numbers + n] && text;
                strings_[n].assign(text ? text : "");
            }
        }
    }
    bool tookAny = false;
    for (std::size_t r = 0; r < patterns_.size(); ++r) {
        // The order of the tests matters: Take writes the targets, so it may run only after the
        // address has matched. The loop does not stop at a match: several routes can take one
        // message, and if they share a target, the later one's argument remains.
        taken_[r] = message && patterns_[r].Matches(address_) && Take(r);
        tookAny = tookAny || taken_[r];
    }
    // After every route has its arguments: a route's channels may read the others' too.
    for (std::size_t r = 0; r < patterns_.size(); ++r) {
        // taken_ was set anew for all routes just above, so nothing is left here from an earlier
        // message.
        if (!taken_[r]) continue;
        for (std::int32_t n = 0; n < host::GetLinkCount(*this, ThenSlot(r)); ++n) {
            float ignored = 0.0f;
            if (A3d_Channel* then = GetChildFromLinkPosition(ThenSlot(r), n)) EvaluateChannel(*then, ignored);
        }
    }
    // Only asked for here, not run: more messages of the same datagram may follow. A message that
    // no route took asks for nothing.
    if (tookAny && host::GetLinkCount(*this, afterSlot) > 0) DeferToDatagramEnd(*this);
    // Read as (read || status > 0) ? 1 : status. A decoder that answers 3 gives 1, and so does one
    // that answers 0 or less but wrote an address. Without a message, 0 stays 0 and a failure such
    // as -2 is passed on unchanged.
    currentValue = read || status > 0.0f ? 1.0f : status;
    return currentValue;
}

// Runs the "after" channels in the order they were linked and drops their values, so a failure of
// one neither stops the next nor changes the Route's answer.
void Route::AtDatagramEnd() noexcept {
    for (std::int32_t n = 0; n < host::GetLinkCount(*this, afterSlot); ++n) {
        float ignored = 0.0f;
        if (A3d_Channel* after = GetChildFromLinkPosition(afterSlot, n)) EvaluateChannel(*after, ignored);
    }
}

}  // namespace channelhost
