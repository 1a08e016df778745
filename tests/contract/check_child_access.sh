#!/usr/bin/env bash
# The plug-ins reach their children's data only through frame/include/frame/child_data.h: no
# plug-in source names a host data channel's interface or operation itself, so that building
# them against another host's headers means rewriting that one file.
# Usage: check_child_access.sh SOURCE_ROOT
set -uo pipefail
root="$1"
names='A3d_(Text|Buffer|Vector|Matrix|Texture)Channel|A3d_(Vector|Matrix)\b|A3d_As<|(->|\.)(GetText|SetText|GetData|SetData|GetSize|GetVector|SetVector|GetMatrix|SetMatrix|GetTexture|GetLevelDesc|GetFloat|SetFloat)\('
found="$(cd "$root" && grep -nE "$names" osc/*.cpp osc/*.h udp/*.cpp udp/*.h decoders/*.cpp decoders/*.h texture/*.cpp texture/*.h \
    frame/*.cpp frame/include/frame/*.h | grep -v '^frame/include/frame/child_data.h:')"
if [ -n "$found" ]; then
    echo "the plug-ins reach a child's data outside frame/include/frame/child_data.h:"
    echo "$found"
    exit 1
fi
echo "every call on a child's data goes through frame/include/frame/child_data.h"
