// Each plug-in loaded by path as the host loads it: its two entry points, its type record and the
// slots its instances define, against the tables the channels are documented with.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <a3d/sdk.h>

#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/guid_text.h"
#include "host/lists.h"
#include "host/module_loader.h"
#include "tests/support/sink_capture.h"

namespace {

// What one slot of a channel must look like. InstanceHasItsNameAndSlots compares it field by field
// with the definition that the instance made in its constructor.
struct Slot {
    const char* typeName;
    const char* typeGuid;
    // -1 marks a repeating slot, which takes one child position for each linked child. The others
    // have their own slot number here.
    int childIndex;
    int slotMode;
    // Compared character by character, spacing included, so a change to a channel's slot text
    // needs the same change in the table below.
    const char* description;
};

// The parameter of the tests below: one plug-in's name, type and slots. The name also picks the
// library to load and becomes part of the test's name.
struct Plugin {
    const char* name;
    const char* typeGuid;
    // A slot accepts a child by its type or its base type. The plug-ins with the Value type here
    // can therefore stand wherever a value is asked for, while Dotdabber names its own type and
    // can't.
    const char* baseTypeGuid;
    // The position in this list is the slot number.
    std::vector<Slot> slots;
};

// These texts are compared with what FormatGuid writes, so they must keep its form: upper case,
// with hyphens and without braces.
constexpr const char* kValue = "BE69CCC4-CFC1-4362-AC81-767D199BBFC3";
constexpr const char* kText = "6E6FB247-4627-4FBE-8973-48344F23881E";
constexpr const char* kBuffer = "E34823CE-646E-46FE-8B36-0B9483ABB6F5";
constexpr const char* kVector = "9D045960-EAC2-4C40-9BBF-10F32F7FA305";
constexpr const char* kMatrix = "2F605354-314D-4775-86E4-1F733550B227";
constexpr const char* kTexture = "BC052C38-2D5D-4F0C-A0CA-654D0AFC584A";
// Has two uses: the type of slots that take any child, and the base type expected in every slot
// definition, whatever its own type.
constexpr const char* kAny = "11111111-1111-1111-1111-111111111111";

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter
// instead of the struct's raw bytes. It has to stay in the same namespace as Plugin to be found.
void PrintTo(const Plugin& p, std::ostream* out) { *out << p.name; }

// The table is built on the first call, so it is ready whenever the instantiation below asks for
// it. Its texts are literals, so the copies of a Plugin that GoogleTest makes can share the
// pointers.
const std::vector<Plugin>& Plugins() {
    static const std::vector<Plugin> plugins = {
        {"Packetsmith", "19686054-24D9-4BE2-A2B0-E4B24FD73461", kValue,
         {{"Buffer", kBuffer, 0, 0, "OUT OSC message (Buffer)"},
          {"Text", kText, 1, 1, "IN OSC Address Pattern"},
          {"WOZU?", kAny, -1, 1, "IN OSC argument (any type)"},
          {"Text", kText, 3, 1, "OUT OSC Type Tag (optional, Value)"}}},
        {"Harkport", "8CD5C5D4-1F75-4CCD-8742-7F1B9A605139", kValue,
         {{"Text", kText, 0, 1, "IN local IP address"},
          {"Value", kValue, 1, 1, "IN local port"},
          {"Value", kValue, 2, 1, "IN decodeMode (value)"},
          {"Text", kText, 3, 0, "OUT Argument (Text)"},
          {"Value", kValue, 4, 0, "OUT Argument (Value)"},
          {"Value Vector", kVector, 5, 0, "OUT Argument (Vector)"},
          {"Matrix", kMatrix, 6, 0, "OUT Argument (matrix)"},
          {"Text", kText, 7, 0, "OUT OSC Address Pattern (Text)"},
          {"Text", kText, 8, 0, "OUT sender IP address (text)"},
          {"Value", kValue, 9, 0, "OUT sender port (value)"}}},
        {"Portcatch", "540F1B17-C43A-49A5-9E0B-A340D756264B", kValue,
         {{"Text", kText, 0, 1, "IN local IP address"},
          {"Value", kValue, 1, 1, "IN local port"},
          {"Value", kValue, 2, 1, "IN interpretation decodeMode (value)"},
          {"Text", kText, 3, 0, "OUT data (text)"},
          {"Value", kValue, 4, 0, "OUT data (value)"},
          {"Value Vector", kVector, 5, 0, "OUT data (vector)"},
          {"Matrix", kMatrix, 6, 0, "OUT data (matrix)"},
          {"Buffer", kBuffer, 7, 0, "OUT bufffer"},
          {"Text", kText, 8, 0, "OUT sender IP address (text)"},
          {"Value", kValue, 9, 0, "OUT sender port (value)"}}},
        {"Portfling", "790686C7-9046-42B5-91E9-B6198E9A548A", kValue,
         {{"Text", kText, 0, 1, "IN remote IP address"},
          {"Value", kValue, 1, 1, "IN remote port"},
          {"Value", kValue, 2, 1, "IN interpretation encodeMode (value)"},
          {"Text", kText, 3, 1, "IN data (text)"},
          {"Value", kValue, 4, 1, "IN data (value)"},
          {"Value Vector", kVector, 5, 1, "IN data (vector)"},
          {"Matrix", kMatrix, 6, 1, "IN  data (matrix)"},
          {"Buffer", kBuffer, 7, 1, "IN buffer"}}},
        {"Argsifter", "D14EE876-1A64-4C3C-94B6-D8C93024C604", kValue,
         {{"Buffer", kBuffer, 0, 2, "IN OSC Message (Buffer)"},
          {"Text", kText, 1, 1, "OUT OSC Address Pattern (Text)"},
          {"Text", kText, -1, 1, "OUT OSC Argument (Text)"},
          {"Value", kValue, -1, 0, "OUT OSC Argument (Value)"},
          {"Text", kText, 4, 1, "OUT OSC Type Tag (optional, Value)"}}},
        {"Bundlesieve", "69C1AC0E-D602-40B9-BC69-6E49C66B9E33", kValue,
         {{"Buffer", kBuffer, 0, 1, "IN OSC package (Buffer)"},
          {"Value", kValue, 1, 0, "OUT budle time stamp(Value)"},
          {"Buffer", kBuffer, 2, 1, "OUT OSC Message Buffer"},
          {"Value", kValue, 3, 2, "OUT Argsifter (Value)"},
          {"QUIBO", kAny, 4, 0, "OUT Processing tree (Any)"}}},
        {"Dotdabber", "5A36BDD9-07F7-48D7-BD52-40021BB94250", "5A36BDD9-07F7-48D7-BD52-40021BB94250",
         {{"Texture", kTexture, 0, 1, "Target Texture"},
          {"Value", kValue, 1, 1, "row"},
          {"Value", kValue, 2, 1, "col"},
          {"Value", kValue, 3, 1, "R"},
          {"Value", kValue, 4, 1, "G"},
          {"Value", kValue, 5, 1, "B"},
          {"Value", kValue, 6, 1, "A"}}},
    };
    return plugins;
}

std::string Text(const GUID& g) {
    // 36 characters of text and the closing zero.
    char out[37];
    host::FormatGuid(g, out);
    return out;
}

// Loads one plug-in from the folder that the build passes in as TOOLKIT_PLUGIN_DIR. A failure is
// recorded with the loader's own words but doesn't stop the test, and the result is then null, so
// each caller has to check it before use.
std::unique_ptr<PluginModule> Open(const std::string& name) {
    std::string error;
    auto module = OpenPluginModule(std::string(TOOLKIT_PLUGIN_DIR) + "/" + PluginFileName(name), &error);
    EXPECT_TRUE(module) << name << ": " << error;
    return module;
}

class PluginModules : public ::testing::TestWithParam<Plugin> {};

TEST_P(PluginModules, TypeRecordIsFilledTheSameOnEveryCall) {
    const Plugin& p = GetParam();
    auto module = Open(p.name);
    ASSERT_TRUE(module);
    ChannelType* first = module->GetType();
    // Both calls return the same address, so comparing the two pointers' contents would compare
    // the record with itself. The copy keeps the state after the first call.
    ChannelType copy = *first;
    ChannelType* second = module->GetType();
    EXPECT_EQ(first, second);
    EXPECT_EQ(0, std::memcmp(&copy, second, sizeof copy));

    EXPECT_STREQ(p.name, first->typeName);
    // Starts at the closing zero and goes to the end of the array. The unused bytes have to be
    // zero because whole records are compared with memcmp, where leftover bytes would count as a
    // difference.
    for (std::size_t i = std::strlen(p.name); i < sizeof first->typeName; ++i)
        ASSERT_EQ('\0', first->typeName[i]) << "byte " << i;
    // Text returns a std::string, so this compares the characters and not two pointers.
    EXPECT_EQ(p.typeGuid, Text(first->typeGuid));
    EXPECT_EQ(p.baseTypeGuid, Text(first->baseTypeGuid));
    EXPECT_EQ(1, first->hostWords[2]);
    EXPECT_EQ(0, first->hostWords[4]);
    // The others keep what the record's constructor gave them.
    ChannelType fresh;
    // Measured against a fresh record instead of fixed numbers, so the test holds whatever
    // defaults the constructor sets.
    EXPECT_EQ(fresh.hostWords[0], first->hostWords[0]);
    EXPECT_EQ(fresh.hostWords[1], first->hostWords[1]);
    EXPECT_EQ(fresh.hostWords[3], first->hostWords[3]);
}

TEST_P(PluginModules, InstanceHasItsNameAndSlots) {
    const Plugin& p = GetParam();
    auto module = Open(p.name);
    ASSERT_TRUE(module);
    testing_support::SinkCapture capture;
    // Declared after `module` and so destroyed before it. The order matters because the code of
    // the instance's destructor lies in the plug-in's library.
    std::unique_ptr<A3d_Channel> instance(module->CreateInstance());
    ASSERT_TRUE(instance);
    EXPECT_STREQ(p.name, instance->GetChannelName());
    // Has to stop the test on a difference, since the loop below runs to the instance's count and
    // uses it to index the expected slots.
    ASSERT_EQ(static_cast<int>(p.slots.size()), host::GetSlotCount(*instance));
    for (int slot = 0; slot < host::GetSlotCount(*instance); ++slot) {
        // Adds the slot number to each failure message inside the loop.
        SCOPED_TRACE(slot);
        const Slot& want = p.slots[static_cast<std::size_t>(slot)];
        const ChildCreation* got = host::GetSlotDefinition(*instance, slot);
        ASSERT_TRUE(got);
        EXPECT_STREQ(want.typeName, got->childType.typeName);
        EXPECT_EQ(want.typeGuid, Text(got->childType.typeGuid));
        EXPECT_EQ(kAny, Text(got->childType.baseTypeGuid));
        EXPECT_EQ(want.childIndex, got->childIndex);
        EXPECT_EQ(want.slotMode, got->slotMode);
        EXPECT_STREQ(want.description, got->description);
        EXPECT_FALSE(got->hostFlagA);
        EXPECT_FALSE(got->hostFlagB);
        EXPECT_EQ(nullGuid, got->spareGuid);
        EXPECT_EQ(0, got->spareInteger);
    }
    // The instance reports the type the host created it from.
    ChannelType type = instance->GetChannelType();
    // GetType is called here for the first time in this test, after the instance was made.
    // CreateInstance must therefore give the instance a complete record without relying on an
    // earlier GetType call.
    EXPECT_EQ(0, std::memcmp(&type, module->GetType(), sizeof type));
}

TEST_P(PluginModules, DependenciesAreRegisteredInOrderOnEveryCall) {
    auto module = Open(GetParam().name);
    ASSERT_TRUE(module);
    testing_support::SinkCapture capture;
    std::unique_ptr<A3d_Channel> instance(module->CreateInstance());
    host::DependencyList list;
    // Called twice on purpose: each call appends its four names to the list and doesn't look for
    // ones already there, which gives 8 entries.
    instance->DoDependencyInit(&list);
    instance->DoDependencyInit(&list);
    const char* names[] = {"MSVCR80.DLL", "MSVCP80.DLL", "MSVCM80.DLL", "Microsoft.VC80.CRT.manifest"};
    ASSERT_EQ(8u, list.Count());
    // Entries 4 to 7 repeat 0 to 3 in the same order, hence the remainder by 4.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_STREQ(names[i % 4], list.At(i)) << i;
}

// The last argument names each test after its plug-in. GoogleTest accepts only letters, digits and
// underscores there, and each name may occur once, so a new plug-in's name must keep to that.
INSTANTIATE_TEST_SUITE_P(All, PluginModules, ::testing::ValuesIn(Plugins()),
                         [](const ::testing::TestParamInfo<Plugin>& info) { return std::string(info.param.name); });

TEST(PluginModuleLoader, ReportsALibraryThatDoesNotLoadOrLacksAnEntryPoint) {
    std::string error;
    EXPECT_FALSE(OpenPluginModule(std::string(TOOLKIT_PLUGIN_DIR) + "/NoSuchPlugin.so", &error));
    EXPECT_FALSE(error.empty());
    // The host library itself loads but has neither entry point.
    error.clear();
    // The path leads to a library that exists, so the refusal comes from the search for the entry
    // points, and the message has to name the one that wasn't found.
    EXPECT_FALSE(OpenPluginModule(HOST_LIBRARY_PATH, &error));
    EXPECT_NE(std::string::npos, error.find("GetType")) << error;
}

}  // namespace
