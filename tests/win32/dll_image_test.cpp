// The seven plug-in DLLs as a 32-bit Windows host meets them: the names they export, the
// libraries they import, and what their entry did at process attach. Read from the images the
// loader mapped, so the test sees exactly what a host would.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

struct Plugin {
    const char* name;
    bool valueChannel;  // derives from Aco_FloatChannel (else A3d_Channel, with CallChannel)
    bool sockets;       // calls Windows Sockets
};

const Plugin plugins[] = {
    {"Packetsmith", true, false}, {"Harkport", true, true},    {"Portcatch", true, true},
    {"Portfling", true, true},    {"Argsifter", true, false},  {"Bundlesieve", true, false},
    {"Dotdabber", false, false},
};

void PrintTo(const Plugin& p, std::ostream* out) { *out << p.name; }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string PathOf(const char* name) { return std::string(TOOLKIT_PLUGIN_DIR) + "/" + name + ".dll"; }

// A DLL loaded for the test's lifetime.
class Loaded {
public:
    explicit Loaded(const std::string& path) {
        std::string windowsPath = path;
        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
        module_ = LoadLibraryExA(windowsPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ~Loaded() {
        if (module_) FreeLibrary(module_);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    HMODULE Module() const { return module_; }
    const BYTE* Base() const { return reinterpret_cast<const BYTE*>(module_); }

    const IMAGE_DATA_DIRECTORY& Directory(int index) const {
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
        auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(Base() + dos->e_lfanew);
        return nt->OptionalHeader.DataDirectory[index];
    }

    std::vector<std::string> ExportNames() const {
        std::vector<std::string> names;
        const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (!dir.VirtualAddress) return names;
        auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base() + dir.VirtualAddress);
        auto nameRvas = reinterpret_cast<const DWORD*>(Base() + exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            names.emplace_back(reinterpret_cast<const char*>(Base() + nameRvas[i]));
        return names;
    }

    // Imported library name (lower case) -> the functions imported from it by name.
    std::vector<std::pair<std::string, std::set<std::string>>> Imports() const {
        std::vector<std::pair<std::string, std::set<std::string>>> imports;
        const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (!dir.VirtualAddress) return imports;
        for (auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + dir.VirtualAddress); d->Name; ++d) {
            std::set<std::string> functions;
            auto thunk = reinterpret_cast<const IMAGE_THUNK_DATA32*>(Base() + d->OriginalFirstThunk);
            for (; thunk->u1.AddressOfData; ++thunk) {
                if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) continue;
                auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(Base() + thunk->u1.AddressOfData);
                functions.insert(reinterpret_cast<const char*>(byName->Name));
            }
            imports.emplace_back(Lower(reinterpret_cast<const char*>(Base() + d->Name)), functions);
        }
        return imports;
    }

private:
    HMODULE module_ = nullptr;
};

// The loader's record of one module, as far as the test reads it (the 32-bit layout Windows and
// Wine share): the flag set by DisableThreadLibraryCalls follows the two names.
struct LoaderEntry {
    LIST_ENTRY inLoadOrder;
    LIST_ENTRY inMemoryOrder;
    LIST_ENTRY inInitializationOrder;
    void* dllBase;
    void* entryPoint;
    ULONG sizeOfImage;
    UNICODE_STRING fullDllName;
    UNICODE_STRING baseDllName;
    ULONG flags;
};
constexpr ULONG noThreadCalls = 0x00040000;

// The loader flags of the mapped module at `base`; false when the loader does not list it.
bool LoaderFlags(HMODULE base, ULONG& flags) {
    PROCESS_BASIC_INFORMATION process{};
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &process, sizeof process, nullptr) != 0)
        return false;
    PEB* peb = process.PebBaseAddress;
    LIST_ENTRY* head = &peb->Ldr->InMemoryOrderModuleList;
    for (LIST_ENTRY* link = head->Flink; link != head; link = link->Flink) {
        auto entry = CONTAINING_RECORD(link, LoaderEntry, inMemoryOrder);
        if (entry->dllBase == base) {
            flags = entry->flags;
            return true;
        }
    }
    return false;
}

// Itanium names of the class's parts, as MinGW's g++ decorates them.
std::string Nested(const std::string& className, const std::string& member) {
    return "_ZN" + std::to_string(className.size()) + className + member;
}

class PluginImage : public ::testing::TestWithParam<Plugin> {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Module());
        ASSERT_TRUE(dll.Module()) << "LoadLibrary failed: " << GetLastError();
    }
    // The host's two libraries are in the process before any plug-in, as in a real host.
    Loaded host{HOST_LIBRARY_PATH};
    Loaded values{VALUE_LIBRARY_PATH};
    Loaded dll{PathOf(GetParam().name)};
};

TEST_P(PluginImage, ExportsBothEntryPointsUndecorated) {
    std::vector<std::string> names = dll.ExportNames();
    std::set<std::string> all(names.begin(), names.end());
    EXPECT_TRUE(all.count("GetType"));
    EXPECT_TRUE(all.count("InitDLL"));
    // Neither under a C or stdcall decoration.
    for (const char* decorated : {"_GetType", "GetType@0", "_GetType@0", "_InitDLL", "InitDLL@0", "_InitDLL@0"})
        EXPECT_FALSE(all.count(decorated)) << decorated;
    EXPECT_TRUE(GetProcAddress(dll.Module(), "GetType"));
    EXPECT_TRUE(GetProcAddress(dll.Module(), "InitDLL"));
    // Everything else it exports belongs to its channel class.
    std::string name = GetParam().name;
    for (const std::string& e : names) {
        if (e == "GetType" || e == "InitDLL") continue;
        EXPECT_NE(std::string::npos, e.find(std::to_string(name.size()) + name)) << e;
    }
}

TEST_P(PluginImage, ExportsItsChannelClass) {
    std::string name = GetParam().name;
    std::vector<std::string> names = dll.ExportNames();
    std::set<std::string> all(names.begin(), names.end());
    std::string length = std::to_string(name.size());
    std::vector<std::string> wanted = {
        Nested(name, "C1Ev"),                                   // default constructor
        Nested(name, "C1ERKS_"),                                // copy constructor
        Nested(name, "aSERKS_"),                                // copy assignment
        Nested(name, "D0Ev"), Nested(name, "D1Ev"),             // destructor, deleting and complete
        "_ZTV" + length + name,                                 // virtual table
        "_ZTI" + length + name,                                 // type information
        Nested(name, "11SaveChannelER12A3dFileSaver"),
        Nested(name, "11LoadChannelER13A3dFileLoaderP16A3d_ChannelGroup"),
        Nested(name, "16DoDependencyInitEP8A3d_List"),
    };
    wanted.push_back(GetParam().valueChannel ? Nested(name, "8GetFloatEv") : Nested(name, "11CallChannelEv"));
    for (const std::string& w : wanted) EXPECT_TRUE(all.count(w)) << name << " does not export " << w;
}

TEST_P(PluginImage, ImportsOnlySystemLibrariesAndTheHost) {
    // Linked with -static: no compiler run-time DLL (libstdc++, libgcc, winpthread) is needed.
    // The host's classes come from its two libraries.
    const std::set<std::string> allowed = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", Lower(HIGHPOLY_FILE),
                                           Lower(VALUE_LIBRARY_FILE)};
    bool importsSockets = false;
    for (const auto& [library, functions] : dll.Imports()) {
        EXPECT_TRUE(allowed.count(library)) << GetParam().name << " imports " << library;
        if (library == "ws2_32.dll") importsSockets = true;
    }
    EXPECT_EQ(GetParam().sockets, importsSockets);
}

TEST_P(PluginImage, TurnedOffThreadNotificationsAtProcessAttach) {
    ULONG flags = 0;
    ASSERT_TRUE(LoaderFlags(dll.Module(), flags));
    EXPECT_TRUE(flags & noThreadCalls) << std::hex << flags;
}

INSTANTIATE_TEST_SUITE_P(All, PluginImage, ::testing::ValuesIn(plugins),
                         [](const ::testing::TestParamInfo<Plugin>& info) { return std::string(info.param.name); });

// The channels' socket calls reach Windows Sockets itself: each UDP DLL imports the operations
// its channel uses straight from ws2_32.dll.
TEST(PluginImageSockets, UdpChannelsCallWindowsSocketsDirectly) {
    const std::set<std::string> common = {"WSAStartup", "WSACleanup", "WSAGetLastError", "socket",
                                          "closesocket", "inet_addr", "htons"};
    const std::set<std::string> receiving = {"bind", "ioctlsocket", "recvfrom", "inet_ntoa", "ntohs"};
    Loaded host(HOST_LIBRARY_PATH);
    Loaded values(VALUE_LIBRARY_PATH);
    for (const char* name : {"Harkport", "Portcatch", "Portfling"}) {
        Loaded dll(PathOf(name));
        ASSERT_TRUE(dll.Module()) << name;
        std::set<std::string> fromSockets;
        for (const auto& [library, functions] : dll.Imports())
            if (library == "ws2_32.dll") fromSockets = functions;
        std::set<std::string> wanted = common;
        if (std::string(name) == "Portfling") wanted.insert("sendto");
        else wanted.insert(receiving.begin(), receiving.end());
        for (const std::string& f : wanted) EXPECT_TRUE(fromSockets.count(f)) << name << " lacks " << f;
    }
}

// The control for the loader flag: a DLL whose entry leaves thread notifications on.
TEST(PluginImageControl, HostLibraryKeepsThreadNotifications) {
    Loaded host(HOST_LIBRARY_PATH);
    ASSERT_TRUE(host.Module());
    ULONG flags = 0;
    ASSERT_TRUE(LoaderFlags(host.Module(), flags));
    EXPECT_FALSE(flags & noThreadCalls) << std::hex << flags;
    // Nor does it import anything but the system's libraries.
    for (const auto& [library, functions] : host.Imports())
        EXPECT_TRUE(library == "kernel32.dll" || library == "msvcrt.dll") << library;
}

}  // namespace
