// A Linux channelhost graph and the Windows-built plug-in DLLs exchanging OSC over loopback, in
// both directions. Wine runs a native program given by its Unix path, so the test starts the
// Linux channelhost itself; the DLLs are loaded and driven as a host drives them. Every wait is
// bounded, and the Linux run is ended by SIGTERM (or, should the test die, by its frame count).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <a3d/sdk.h>
#include "host/channel_ops.h"
#include "host/data_channels.h"
#include "host/module_loader.h"
#include "tests/support/sink_capture.h"
#include "tests/support/udp_peer.h"
// For their slot names only: the channels themselves come from the DLLs.
#include "decoders/argsifter.h"
#include "osc/packetsmith.h"
#include "udp/portcatch.h"
#include "udp/portfling.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto exchangeBound = std::chrono::seconds(10);
constexpr auto stopBound = std::chrono::seconds(5);
// The Linux run's own bound, should the test never stop it: 6000 frames at 200 a second.
constexpr const char* linuxFrames = "6000";
constexpr const char* linuxRate = "200";

// Wine maps the Unix root to drive Z:, so a Unix path is a Windows path there.
std::string WindowsPath(const std::string& unixPath) { return "Z:" + unixPath; }

std::string ReadAll(const std::string& unixPath) {
    std::ifstream in(WindowsPath(unixPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a program of the Linux side; the handle Wine gives back for it cannot be waited on, so
// what the program does is read from the files it writes. Its standard streams are the test's
// until it lets them go, so each command begins by letting them go.
bool StartLinux(const std::string& commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// One `channelhost run` of a graph on the Linux side, its output in a file, stopped by SIGTERM.
class LinuxGraphRun {
public:
    LinuxGraphRun(const std::string& name, const std::string& graph) {
        std::string base = std::string(CROSS_WORK_DIR) + "/" + name + "-" + std::to_string(GetCurrentProcessId());
        graphPath_ = base + ".json";
        outputPath_ = base + ".out";
        pidPath_ = base + ".pid";
        std::remove(WindowsPath(outputPath_).c_str());
        std::remove(WindowsPath(pidPath_).c_str());
        std::ofstream(WindowsPath(graphPath_), std::ios::binary) << graph;
        // Wine splits the command line the Windows way; the paths (build folders) hold no blanks.
        std::string script = std::string("exec </dev/null >/dev/null 2>&1; $0 run $1 --quiet --frames ") + linuxFrames +
                             " --rate " + linuxRate + " >$2 2>&1 & echo $! >$3; wait $!; echo exit $? >>$2";
        started_ = StartLinux("/bin/sh -c \"" + script + "\" " + std::string(LINUX_CHANNELHOST) + " " + graphPath_ +
                              " " + outputPath_ + " " + pidPath_);
    }
    ~LinuxGraphRun() {
        if (started_ && !stopped_) Stop();
    }
    LinuxGraphRun(const LinuxGraphRun&) = delete;
    LinuxGraphRun& operator=(const LinuxGraphRun&) = delete;

    bool Started() const { return started_; }
    std::string Output() const { return ReadAll(outputPath_); }
    bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }

    // Ends the run with SIGTERM and waits (bounded) for its exit status; -1 when none came.
    int Stop() {
        stopped_ = true;
        auto deadline = Clock::now() + stopBound;
        std::string pid;
        while (pid.empty() && Clock::now() < deadline) {
            std::istringstream(ReadAll(pidPath_)) >> pid;
            if (pid.empty()) Sleep(10);
        }
        if (pid.empty() || !StartLinux("/bin/sh -c \"exec </dev/null >/dev/null 2>&1; kill -TERM " + pid + "\""))
            return -1;
        while (Clock::now() < deadline) {
            std::string output = Output();
            std::size_t at = output.rfind("exit ");
            if (at != std::string::npos && output.find('\n', at) != std::string::npos)
                return std::stoi(output.substr(at + 5));
            Sleep(10);
        }
        return -1;
    }

private:
    std::string graphPath_, outputPath_, pidPath_;
    bool started_ = false;
    bool stopped_ = false;
};

// A plug-in DLL of this build, loaded by path as a host loads it.
std::unique_ptr<PluginModule> Load(const char* type) {
    std::string error;
    auto module = OpenPluginModule(std::string(TOOLKIT_PLUGIN_DIR) + "/" + PluginFileName(type), &error);
    EXPECT_TRUE(module) << type << ": " << error;
    return module;
}

class CrossPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(LINUX_CHANNELHOST).empty())
            GTEST_SKIP() << "no Linux channelhost given to this build (TOOLKIT_LINUX_CHANNELHOST)";
    }
    // The DLLs' lines go to the capture, not to the console.
    testing_support::SinkCapture capture;
};

TEST_F(CrossPlatform, WindowsPacketsmithAndPortflingReachALinuxPortcatchGraph) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    ASSERT_NE(port, 0);
    auto smithModule = Load("Packetsmith");
    auto flingModule = Load("Portfling");
    ASSERT_TRUE(smithModule && flingModule);

    host::BufferChannel message;
    host::TextChannel address("/cross/wine");
    host::ValueChannel count(7.0f);
    count.SetChannelName("count");
    host::TextChannel word("from wine");
    host::ValueChannel remotePort(port);
    host::ValueChannel sendMode(4.0f);
    std::unique_ptr<A3d_Channel> smith(smithModule->CreateInstance());
    std::unique_ptr<A3d_Channel> fling(flingModule->CreateInstance());
    ASSERT_TRUE(smith && fling);
    host::LinkChild(*smith, Packetsmith::bufferSlot, &message);
    host::LinkChild(*smith, Packetsmith::addressSlot, &address);
    host::LinkChild(*smith, Packetsmith::argumentSlot, &count);
    host::LinkChild(*smith, Packetsmith::argumentSlot, &word);
    host::LinkChild(*fling, Portfling::remotePortSlot, &remotePort);
    host::LinkChild(*fling, Portfling::encodeModeSlot, &sendMode);
    host::LinkChild(*fling, Portfling::bufferSlot, &message);

    const std::string p = std::to_string(port);
    LinuxGraphRun linux("to-linux", R"({ "channels": [
        { "name": "port", "type": "Value", "value": )" + p + R"( },
        { "name": "mode", "type": "Value", "value": 6 },
        { "name": "packet", "type": "Buffer" },
        { "name": "from", "type": "Text" },
        { "name": "catch", "type": "Portcatch", "children": { "1": "port", "2": "mode", "7": "packet", "8": "from" } },
        { "name": "address", "type": "Text" },
        { "name": "word", "type": "Text" },
        { "name": "count", "type": "Value" },
        { "name": "sifter", "type": "Argsifter", "children": { "0": "packet", "1": "address", "2": ["word"], "3": ["count"] } },
        { "name": "heard", "type": "Trace", "children": ["from", "address", "count", "word"] },
        { "name": "decode", "type": "Sequence", "children": ["sifter", "heard"] },
        { "name": "listen", "type": "If", "children": ["catch", "decode"] } ],
      "run": ["listen"] })");
    ASSERT_TRUE(linux.Started());

    // /cross/wine with a float (the name does not begin with i) and a string: 32 bytes.
    const std::string heard = R"(trace heard: from="127.0.0.1" address="/cross/wine" count=7 word="from wine")";
    bool arrived = false;
    for (auto deadline = Clock::now() + exchangeBound; !arrived && Clock::now() < deadline;) {
        ASSERT_EQ(A3d_As<Aco_FloatChannel>(smith.get())->GetFloat(), 32.0f);
        ASSERT_EQ(A3d_As<Aco_FloatChannel>(fling.get())->GetFloat(), 32.0f);
        Sleep(20);
        arrived = linux.Says(heard);
    }
    EXPECT_TRUE(arrived) << linux.Output();
    EXPECT_EQ(linux.Stop(), 0) << linux.Output();
}

TEST_F(CrossPlatform, ALinuxGraphReachesWindowsPortcatchAndArgsifter) {
    const std::uint16_t port = testing_support::FreeUdpPort();
    ASSERT_NE(port, 0);
    auto catchModule = Load("Portcatch");
    auto sifterModule = Load("Argsifter");
    ASSERT_TRUE(catchModule && sifterModule);

    host::ValueChannel localPort(port);
    host::ValueChannel decodeMode(6.0f);
    host::BufferChannel packet;
    host::TextChannel senderIp;
    host::TextChannel address;
    host::TextChannel word;
    host::ValueChannel count;
    std::unique_ptr<A3d_Channel> catcher(catchModule->CreateInstance());
    std::unique_ptr<A3d_Channel> sifter(sifterModule->CreateInstance());
    ASSERT_TRUE(catcher && sifter);
    host::LinkChild(*catcher, udp::localPortSlot, &localPort);
    host::LinkChild(*catcher, udp::decodeModeSlot, &decodeMode);
    host::LinkChild(*catcher, Portcatch::bufferSlot, &packet);
    host::LinkChild(*catcher, udp::senderIpSlot, &senderIp);
    host::LinkChild(*sifter, Argsifter::bufferSlot, &packet);
    host::LinkChild(*sifter, Argsifter::addressSlot, &address);
    host::LinkChild(*sifter, Argsifter::textSlot, &word);
    host::LinkChild(*sifter, Argsifter::valueSlot, &count);
    // The first evaluation binds the port, before the Linux side sends anything.
    ASSERT_EQ(A3d_As<Aco_FloatChannel>(catcher.get())->GetFloat(), 0.0f);

    const std::string p = std::to_string(port);
    LinuxGraphRun linux("to-windows", R"({ "channels": [
        { "name": "message", "type": "Buffer" },
        { "name": "address", "type": "Text", "text": "/cross/linux" },
        { "name": "count", "type": "Value", "value": 1, "step": 1 },
        { "name": "word", "type": "Text", "text": "from linux" },
        { "name": "build", "type": "Packetsmith", "children": { "0": "message", "1": "address", "2": ["count", "word"] } },
        { "name": "port", "type": "Value", "value": )" + p + R"( },
        { "name": "mode", "type": "Value", "value": 4 },
        { "name": "send", "type": "Portfling", "children": { "1": "port", "2": "mode", "7": "message" } } ],
      "run": ["build", "send"] })");
    ASSERT_TRUE(linux.Started());

    float status = 0.0f;
    for (auto deadline = Clock::now() + exchangeBound; status == 0.0f && Clock::now() < deadline;) {
        status = A3d_As<Aco_FloatChannel>(catcher.get())->GetFloat();
        if (status == 0.0f) Sleep(10);
    }
    // /cross/linux with a float and a string: 36 bytes.
    ASSERT_EQ(status, 36.0f) << linux.Output();
    EXPECT_STREQ(senderIp.GetText(), "127.0.0.1");
    EXPECT_EQ(A3d_As<Aco_FloatChannel>(sifter.get())->GetFloat(), 2.0f);
    EXPECT_STREQ(address.GetText(), "/cross/linux");
    EXPECT_STREQ(word.GetText(), "from linux");
    EXPECT_GE(count.GetFloat(), 1.0f);
    EXPECT_EQ(linux.Stop(), 0) << linux.Output();
}

}  // namespace
