/* A host written in C as the host's classes are declared, and the seven plug-ins run in it.
 *
 * The program, its two host libraries (HighPoly and the Value library) and copies of the plug-in
 * libraries lie in one folder of their own, so the plug-ins bind to this host. Ends with the
 * "N passed, N failed" line; exits non-zero when a test failed.
 *
 * Test names as arguments run those alone. --real-direct3d runs the tests on Direct3D's own
 * textures instead, which need a display. */
#include <stdio.h>
#include <string.h>

#include "peer.h"
#include "plain_host_tests.h"
#include "test_host.h"

static int pluginsLoaded = 0;

static void PluginsLoadBesideTheHost(void) { CHECK_INT(pluginsLoaded, PLUGIN_COUNT); }

static const TestCase tests[] = {
    {"PluginsLoadBesideTheHost", PluginsLoadBesideTheHost},
    {"TypeRecordsNameTheirTypes", TypeRecordsNameTheirTypes},
    {"InstancesDefineTheirSlots", InstancesDefineTheirSlots},
    {"InstancesWriteBannerAndNumber", InstancesWriteBannerAndNumber},
    {"DependenciesAndPersistenceGoThroughTheBase", DependenciesAndPersistenceGoThroughTheBase},
    {"UnoverriddenSlotsReachTheHost", UnoverriddenSlotsReachTheHost},
    {"OperationsOfTheirOwnFollowTheHostsSlots", OperationsOfTheirOwnFollowTheHostsSlots},
    {"PacketsmithBuildsMessagesIntoABuffer", PacketsmithBuildsMessagesIntoABuffer},
    {"ArgsifterDecodesAMessageIntoItsChildren", ArgsifterDecodesAMessageIntoItsChildren},
    {"BundlesieveHandsEachElementToArgsifter", BundlesieveHandsEachElementToArgsifter},
    {"PortcatchPresentsDatagramsInItsChildren", PortcatchPresentsDatagramsInItsChildren},
    {"HarkportReadsOscDatagrams", HarkportReadsOscDatagrams},
    {"PortflingSendsDatagrams", PortflingSendsDatagrams},
    {"DotdabberWritesOnePixelWhileLocked", DotdabberWritesOnePixelWhileLocked},
    {"DotdabberColoursIgnoreTheX87Precision", DotdabberColoursIgnoreTheX87Precision},
};

static const TestCase realDirect3DTests[] = {
    {"PluginsLoadBesideTheHost", PluginsLoadBesideTheHost},
    {"DotdabberWritesARealDirect3DTexture", DotdabberWritesARealDirect3DTexture},
};

static int32_t liveBefore = 0;

static void BeforeTest(void) {
    ForgetLines();
    liveBefore = host->liveCount;
}

/* Every channel a test made is gone again, which shows that each one's base destructor ran. */
static void AfterTest(int failed) {
    CHECK_INT(host->liveCount, liveBefore);
    CHECK_INT(host->liveLost, 0);
    CHECK_INT(host->linesLost, 0);
    if (failed || CheckFailed()) PrintLines();
}

int main(int argc, char** argv) {
    if (PeerStartup() != 0) {
        printf("Windows Sockets did not start\n0 passed, 1 failed\n");
        return 1;
    }
    FindHost();
    pluginsLoaded = LoadPlugins();
    int failed;
    if (argc > 1 && strcmp(argv[1], "--real-direct3d") == 0) {
        failed = RunTests(realDirect3DTests, sizeof realDirect3DTests / sizeof realDirect3DTests[0], argc - 2, argv + 2,
                          BeforeTest, AfterTest);
    } else {
        failed = RunTests(tests, sizeof tests / sizeof tests[0], argc - 1, argv + 1, BeforeTest, AfterTest);
    }
    UnloadPlugins();
    PeerCleanup();
    return failed ? 1 : 0;
}
