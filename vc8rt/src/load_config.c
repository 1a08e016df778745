/* The image's load configuration, as Microsoft's static run-time puts it into each module.
 *
 * Its safe exception handler table is what matters: an image that has a load configuration but
 * no table is marked by the linker as having no safe handlers, and Windows then refuses every
 * handler of the image, so that no C++ exception could be caught. The linker fills the two
 * symbols with the handlers it found in the objects (all built with safe handlers). */
#include <stddef.h>
#include <stdint.h>

extern const void* __safe_se_handler_table[];
extern const char __safe_se_handler_count;

/* The 32-bit layout of Windows XP's time, up to the handler table. */
typedef struct {
    uint32_t size;
    uint32_t timeDateStamp;
    uint16_t majorVersion;
    uint16_t minorVersion;
    uint32_t globalFlagsClear;
    uint32_t globalFlagsSet;
    uint32_t criticalSectionDefaultTimeout;
    uint32_t deCommitFreeBlockThreshold;
    uint32_t deCommitTotalFreeThreshold;
    uint32_t lockPrefixTable;
    uint32_t maximumAllocationSize;
    uint32_t virtualMemoryThreshold;
    uint32_t processHeapFlags;
    uint32_t processAffinityMask;
    uint16_t csdVersion;
    uint16_t reserved;
    uint32_t editList;
    const void* securityCookie;
    const void* const* seHandlerTable;
    uint32_t seHandlerCount;
} vc8rt_load_config;

const vc8rt_load_config _load_config_used = {
    sizeof(vc8rt_load_config), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    __safe_se_handler_table, (uint32_t)(uintptr_t)&__safe_se_handler_count,
};
