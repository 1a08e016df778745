/*
 * The table of the types a graph file may use beside the plug-ins, with two ways to look into it:
 * by name, and as one line of help text. An entry joins the words shown to a user (a summary and
 * its fields) with the functions that make, link and weigh a channel of that type, so the loader
 * can treat the types alike. The table is built once and shared; the lookups hand out pointers
 * into it or read it in order. The order of the entries is therefore the order of the help text.
 */
#include "channelhost/host_types/registry.h"

#include "channelhost/host_types/data_types.h"
#include "channelhost/host_types/drain.h"
#include "channelhost/host_types/if.h"
#include "channelhost/host_types/match.h"
#include "channelhost/host_types/route.h"
#include "channelhost/host_types/scale.h"
#include "channelhost/host_types/sequence.h"
#include "channelhost/host_types/trace.h"

namespace channelhost {

// A static local: the vector is built on the first call and the same one is returned from then on,
// so a pointer to an entry stays good while the program runs. It is const, which keeps callers
// from adding entries and so moving the ones already pointed to.
const std::vector<HostType>& HostTypes() {
    // The entries are filled by position: name, summary, fields, children, make, then the optional
    // link, repeats and worstSteps. An entry that wants a later one must write nullptr for those
    // it skips, as Drain does to reach repeats and Route to reach worstSteps. Fields work the same
    // way: nullptr in the third place lets the fourth give the slot that the loader links. An
    // empty children rule equals ChildRule::Reads(), and has no effect on a type without a
    // "children" field.
    static const std::vector<HostType> types = {
        {"Value", "holds one number; its slots take plug-in value channels, Sequences and Ifs too",
         {{"value", "the starting number (default 0)"},
          {"step", "added after every frame"},
          {"wrap", "with a step: the value is kept from 0 up to, not including, this number"},
          {"until", "with a step: the value stops once it reaches or passes this number"}},
         {}, MakeValue},
        {"Text", "holds one text, or none", {{"text", "the text, or null for none (default)"}}, {}, MakeText},
        {"Buffer", "holds bytes", {{"hex", "the bytes as hex digits, two per byte, blanks between bytes allowed"}}, {},
         MakeBuffer},
        {"Value Vector", "holds three numbers", {{"vector", "a list of three numbers"}}, {}, MakeVector},
        {"Matrix", "holds sixteen numbers", {{"matrix", "a list of sixteen numbers"}}, {}, MakeMatrix},
        {"Texture", "holds a picture of RGBA pixels",
         {{"width", "in pixels, 1 to 4096"},
          {"height", "in pixels, 1 to 4096"},
          {"fill", "the colour every pixel starts with, a list of red, green, blue and alpha from 0 to 1 "
                   "(default: all 0, black and wholly transparent)"},
          {"png", "the path of a PNG file that the picture is written to when the run ends"}},
         {}, MakeTexture},
        {"Trace",
         "prints \"trace NAME: CHILD=VALUE ...\" for its children, then a message's arguments as its tags count "
         "them, each time it runs",
         {{"children", "a list of the channels to print; they are read, not evaluated"},
          {"changes", "true: print only when the line differs from the last one printed"},
          {"tags", "a Text holding a message's type tags (an Argsifter's slot 4): the message's arguments follow "
                   "the children, as many of each kind as the tags count", nullptr, Trace::tagsSlot},
          {"numbers", "with tags: a list of the Values that take the numeric arguments, in order; as many are printed "
                      "as the tags have i and f", nullptr, Trace::numbersSlot},
          {"strings", "with tags: a list of the Texts that take the string arguments, in order; as many are printed "
                      "as the tags have s", nullptr, Trace::stringsSlot}},
         ChildRule::Reads(), Trace::Make},
        {"Sequence", "evaluates its children in turn; its value is the last value child's",
         {{"children", "a list of the channels to evaluate"}}, ChildRule::EvaluatesInTurn(), Sequence::Make},
        {"If",
         "evaluates its condition, then the second child when the condition's value passes the test, else the "
         "third; its value is the condition's",
         {{"children", "a list: the condition (a value channel), what runs when the test holds, and optionally what "
                       "runs when it does not",
           "condition, then, else"},
          {"test", "how the condition's value is tested: a comparison and a number, \"!= 0\" (the default), \"> 0\" "
                   "(a datagram arrived, a message was decoded), \"< 0\" (it failed), >=, <=, =="}},
         ChildRule::EvaluatesBySlot(2, 3,
                                    "an If takes two or three children: the condition, what runs when it is not zero, "
                                    "and optionally what runs when it is zero"),
         If::Make},
        {"Scale", "evaluates its one child, a value channel, and answers its value times factor plus offset",
         {{"children", "a list of one value channel"},
          {"factor", "multiplies the child's value (default 1)"},
          {"offset", "added to the product (default 0)"}},
         ChildRule::EvaluatesOne("a Scale takes one child: the value channel it evaluates"), Scale::Make},
        {"Drain",
         "evaluates its first child, a value channel, again and again within the frame while it takes datagrams (it "
         "answers more than 0, or with arrived: the reader wrote that Value), at most max times, and hands each "
         "datagram that holds something to its second child; answers how many took one",
         {{"children", "a list of one or two: the reader (a value channel), and what handles each datagram it takes "
                       "and answers more than 0 for (a Bundlesieve, a Route)",
           "reader, handler"},
          {"max", "the most evaluations in one frame, 1 to 1000000 (default 10000)"},
          {"arrived", "a Value that the reader writes for every datagram, its sender port (slot 9): the drain goes on "
                      "while the reader wrote it, whatever the child answers (a Harkport string message, an empty "
                      "datagram)", nullptr, Drain::arrivalSlot}},
         ChildRule::EvaluatesBySlot(1, 2,
                                    "a Drain takes one or two children: the reader it evaluates, and what handles "
                                    "each datagram the reader takes"),
         Drain::Make, nullptr, Drain::Repeats},
        {"Match",
         "answers 1 when the text of its one child, an OSC address, matches its pattern by OSC 1.0's rules, else 0",
         {{"children", "a list of one Text channel"},
          {"pattern", "the OSC address pattern, such as \"/1/fader*\": ?, *, [a-z], [!a-z] and {foo,bar} within "
                      "one part of the address, // as an empty part"}},
         ChildRule::ReadsOne("a Match takes one child: the Text holding the address"), Match::Make},
        {"Route",
         "evaluates its decoder and hands the message it decoded now to each route whose address pattern matches: "
         "the route's Values and Texts take the message's arguments, then its channels are evaluated; after is "
         "evaluated once per datagram whose messages a route took; answers 1 for every message read, so a "
         "Bundlesieve walk goes on past one no route takes",
         {{"children", "a list of one value channel: the decoder (an Argsifter, a Harkport)", "decoder"},
          {"address", "the Text the decoder writes the address into; over an Argsifter or a Harkport its own (slot 1, "
                      "slot 7) when not given",
           nullptr, Route::addressSlot},
          {"message", "the Buffer the decoder reads; over an Argsifter its slot 0 when not given: a message cut short, "
                      "or with types the decoder does not read, is then taken by no route",
           nullptr, Route::messageSlot},
          {"numbers", "a list of the Values the decoder writes the numbers into, in order; over an Argsifter or a "
                      "Harkport its own (slot 3, slot 4) when not given",
           nullptr, Route::numbersSlot},
          {"strings", "a list of the Texts the decoder writes the strings into, in order; over an Argsifter or a "
                      "Harkport its own (slot 2, slot 3) when not given",
           nullptr, Route::stringsSlot},
          {"routes", "a list of routes, each {\"pattern\": an OSC address pattern, \"to\": a Value or Text or a "
                     "list of them (the n-th Value takes the message's n-th number, the n-th Text its n-th string), "
                     "\"then\": a channel or a list of them, evaluated after they were written}; a route takes a "
                     "message only when the decoder wrote all it wants now"},
          {"after", "a channel or a list of them, evaluated in turn once for each datagram of which a route took a "
                    "message, after every message of it was routed: a bundle of four faders is one change"}},
         ChildRule::EvaluatesOne("a Route takes one child: the decoder it evaluates"), Route::Make, Route::Link, nullptr,
         Route::WorstStepsOf},
    };
    // The caller gets the shared table itself, not a copy: FindHostType depends on that, since it
    // returns the address of an entry.
    return types;
}

// Compares the whole name, letter case included: "Value" is found, "value" and "Value " are not.
// The answer points into the shared table, so the caller must not delete it. Null is an ordinary
// answer: route.cpp takes a type not found here for a plug-in's.
const HostType* FindHostType(std::string_view name) {
    // A walk from the front, so of two entries with one name only the first could be found; names
    // must differ. The comparison is of the characters, as a string_view against a C string, not
    // of two pointers.
    for (const HostType& t : HostTypes())
        if (name == t.name) return &t;
    return nullptr;
}

// Built anew at each call from the table, so a new entry appears here with no other change. Value,
// with four fields and no notes, gives "Value (value, step, wrap, until)"; a type with no fields
// would give its name and "()".
std::string HostTypesInBrief() {
    std::string out;
    for (const HostType& t : HostTypes()) {
        // The separator goes before an entry, not after it: at the first one the text is still
        // empty, so the list neither begins nor ends with a comma.
        if (!out.empty()) out += ", ";
        out += t.name;
        out += " (";
        for (std::size_t i = 0; i < t.fields.size(); ++i) {
            if (i > 0) out += ", ";
            out += t.fields[i].name;
            // The note is optional, and null where the entry leaves it out. Making a std::string
            // of ": " first is needed: two plain C strings cannot be added.
            if (t.fields[i].note) out += std::string(": ") + t.fields[i].note;
        }
        out += ")";
    }
    return out;
}

}  // namespace channelhost
