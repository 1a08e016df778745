/* The tests of the program, in the order they run. */
#pragma once

/* frame_tests.c: what all seven plug-ins share. */
void TypeRecordsNameTheirTypes(void);
void InstancesDefineTheirSlots(void);
void InstancesWriteBannerAndNumber(void);
void DependenciesAndPersistenceGoThroughTheBase(void);
void UnoverriddenSlotsReachTheHost(void);
void OperationsOfTheirOwnFollowTheHostsSlots(void);
