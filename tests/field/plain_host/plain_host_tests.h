/* The tests of the program, in the order they run. */
#pragma once

/* frame_tests.c: what all seven plug-ins share. */
void TypeRecordsNameTheirTypes(void);
void InstancesDefineTheirSlots(void);
void InstancesWriteBannerAndNumber(void);
void DependenciesAndPersistenceGoThroughTheBase(void);
void UnoverriddenSlotsReachTheHost(void);
void OperationsOfTheirOwnFollowTheHostsSlots(void);

/* channel_tests.c: each plug-in's own job. */
void PacketsmithBuildsMessagesIntoABuffer(void);
void ArgsifterDecodesAMessageIntoItsChildren(void);
void BundlesieveHandsEachElementToArgsifter(void);
void PortcatchPresentsDatagramsInItsChildren(void);
void HarkportReadsOscDatagrams(void);
void PortflingSendsDatagrams(void);
void DotdabberWritesOnePixelWhileLocked(void);
void DotdabberColoursIgnoreTheX87Precision(void);

/* real_texture_tests.c: on Direct3D's own texture, with a display (--real-direct3d). */
void DotdabberWritesARealDirect3DTexture(void);
