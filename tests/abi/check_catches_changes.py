#!/usr/bin/env python3
"""The ABI check catches what a plug-in built before a change would misread, and lets pass what
the rule allows: each change below is made to a copy of the SDK's headers (at the version it
names), and check_abi.sh's snapshot check must refuse it, naming what changed, or let it pass.

Usage: check_catches_changes.py SOURCE_ROOT COMPILER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# name, header, the change (a regular expression and its replacement), the minor version to
# claim, the expected verdict (a text the refusal must hold, or None for "passes") and, where
# not the headers as they stand, the configuration to hold (configurations.sh).
CHANGES = [
    ("GetOldFloat returns double", "float_channel.h",
     (r"virtual \w+ GetOldFloat\(\)", "virtual double GetOldFloat()"), 1, "changed: slot Aco_FloatChannel 022"),
    ("GetTimeStamp returns a 64-bit value", "channel.h",
     (r"virtual \w+ GetTimeStamp\(\)", "virtual uint64_t GetTimeStamp()"), 1, "changed: slot A3d_Channel 010"),
    ("hostWords unsigned", "records.h",
     (r"\bint32_t hostWords\[5\];", "uint32_t hostWords[5];"), 1, "changed: field ChannelType::hostWords"),
    ("GetTimeStamp and SetTimeStamp swapped", "channel.h",
     (r"(    virtual \w+ GetTimeStamp\(\)[^;]*;\n)((?:    //[^\n]*\n)*)(    virtual void SetTimeStamp\([^;]*;\n)",
      r"\2\3\1"), 1, "changed: slot A3d_Channel 010"),
    ("two fields of ChildCreation reordered", "records.h",
     (r"(    int32_t spareInteger;\n)((?:    //[^\n]*\n)*)(    int32_t slotMode;\n)", r"\2\3\1"), 1,
     "changed: field ChildCreation::slotMode"),
    ("the Text type GUID changed", "guid.h", (r"0x88, 0x1E\}\}", "0x88, 0x1F}}"), 1, "changed: guid textTypeGuid"),
    ("IID_IDirect3DBaseTexture9 changed", "d3d9_texture.h", (r"0x580CA87E", "0x580CA87F"), 1,
     "changed: guid IID_IDirect3DBaseTexture9"),
    ("D3DFMT_L8 renumbered", "d3d9_texture.h", (r"D3DFMT_L8 = 50", "D3DFMT_L8 = 51"), 1,
     "changed: enumerator D3DFORMAT::D3DFMT_L8"),
    ("a D3DPOOL value changed", "d3d9_texture.h", (r"D3DPOOL_SCRATCH = 3", "D3DPOOL_SCRATCH = 4"), 1,
     "changed: enumerator D3DPOOL::D3DPOOL_SCRATCH"),
    ("a D3DERR value changed", "d3d9_texture.h", (r"0x8876086Cu", "0x8876086Du"), 1,
     "changed: macro D3DERR_INVALIDCALL"),
    ("LockRect's flags 16-bit", "d3d9_texture.h", (r"const RECT\* rect, DWORD flags\)", "const RECT* rect, uint16_t flags)"),
     1, "changed: slot IDirect3DTexture9 019"),
    ("SetData's size of another type", "data_channels.h",
     (r"SetData\(const void\* data, int32_t size\)", "SetData(const void* data, uint32_t size)"), 1,
     "changed: slot A3d_BufferChannel 023"),
    ("GetChild noexcept(false)", "channel.h",
     (r"GetChild\(int32_t index\) const noexcept;", "GetChild(int32_t index) const noexcept(false);"), 1,
     "changed: method A3d_Channel::GetChild(int) const"),
    ("a sink call noexcept(false)", "sinks.h",
     (r"operator\(\)\(const char\* text\) const noexcept;", "operator()(const char* text) const noexcept(false);"), 1,
     "changed: method ShowDebugMessage::operator()(const char *) const"),
    ("GetText noexcept(false)", "data_channels.h",
     (r"GetText\(\) const noexcept = 0;", "GetText() const noexcept(false) = 0;"), 1,
     "changed: slot A3d_TextChannel 021"),
    ("a virtual added at the end of Aco_FloatChannel", "float_channel.h",
     (r"(    virtual void SetDefaultFloatSetting\(\w+ on\) noexcept;\n)", r"\1    virtual void Later() noexcept;\n"), 1,
     "added where only a new major version may add: slot Aco_FloatChannel 028"),
    ("a field added to A3d_Vector", "data_channels.h",
     (r"(    float z;\n)", r"\1    float w;\n"), 1, "changed: record A3d_Vector"),
    ("a field added where D3DLOCKED_RECT has room", "d3d9_texture.h",
     (r"(    INT Pitch;\n)", r"\1    INT later;\n"), 1, "added where only a new major version may add: field D3DLOCKED_RECT::later"),
    ("a virtual added at the end of A3d_TextChannel, same version", "data_channels.h",
     (r"(    virtual void SetText\(const char\* text\) noexcept = 0;\n)", r"\1    virtual int32_t GetLength() const noexcept = 0;\n"),
     0, "the ABI adds to 2.0.0's without a new minor version"),
    ("a virtual added at the end of A3d_TextChannel, 2.1", "data_channels.h",
     (r"(    virtual void SetText\(const char\* text\) noexcept = 0;\n)", r"\1    virtual int32_t GetLength() const noexcept = 0;\n"),
     1, None),
    ("a virtual added in the middle of A3d_TextChannel, 2.1", "data_channels.h",
     (r"(    virtual void SetText\(const char\* text\) noexcept = 0;\n)", r"    virtual int32_t GetLength() const noexcept = 0;\n\1"),
     1, "changed: slot A3d_TextChannel 022"),
    ("a new GUID, same version", "guid.h",
     (r"(inline constexpr GUID nullGuid[^\n]*\n)", r"\1inline constexpr GUID laterTypeGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};\n"),
     0, "added: guid laterTypeGuid"),
    ("a new GUID, 2.1", "guid.h",
     (r"(inline constexpr GUID nullGuid[^\n]*\n)", r"\1inline constexpr GUID laterTypeGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};\n"),
     1, None),
    ("a non-virtual operation added to A3d_Channel, 2.1", "channel.h",
     (r"(    int32_t GetChildCount\(\) const noexcept;\n)", r"\1    int32_t GetSlotCount() const noexcept;\n"), 1, None),
    ("the other reading of the time stamp 64-bit", "readings.h",
     (r"#define A3D_TIME_STAMP unsigned long\n", "#define A3D_TIME_STAMP unsigned long long\n"), 1,
     "changed: slot A3d_Channel 010", "reading-time-stamp"),
    ("the other readings' GetOldFloat a float again", "readings.h",
     (r"#define A3D_VALUE_ACCESSOR double\n", "#define A3D_VALUE_ACCESSOR float\n"), 1,
     "changed: slot Aco_FloatChannel 022", "readings-second"),
]


def main():
    root, compiler = sys.argv[1], sys.argv[2]
    check = os.path.join(root, "tests", "abi", "check_abi.sh")
    baseline = os.path.join(root, "tests", "abi", "baseline")
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        include = os.path.join(work, "include")
        for name, header, (pattern, replacement), minor, expected, *configuration in CHANGES:
            shutil.rmtree(include, ignore_errors=True)
            shutil.copytree(os.path.join(root, "sdk", "include"), include)
            path = os.path.join(include, "a3d", header)
            text = open(path).read()
            changed = re.sub(pattern, replacement, text, count=1)
            version = os.path.join(include, "a3d", "version.h")
            if changed == text:
                print("%s: the change did not apply to %s" % (name, header))
                failed += 1
                continue
            open(path, "w").write(changed)
            v = open(version).read()
            open(version, "w").write(re.sub(r"(#define A3D_SDK_VERSION_MINOR )\d+", r"\g<1>%d" % minor, v))
            # The headers as they stand; every reading is held by Abi.SdkDeclaresTheBaselinesAbi.
            result = subprocess.run(["bash", check, "snapshot", baseline, include, compiler],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                    env=dict(os.environ, ABI_CONFIGURATIONS=(configuration or ["default"])[0]))
            report = result.stdout
            if expected is None:
                if result.returncode != 0:
                    print("%s: refused, though the rule allows it:\n%s" % (name, report))
                    failed += 1
                else:
                    print("%s: passes (%s)" % (name, report.strip().splitlines()[-1]))
                continue
            if result.returncode == 0:
                print("%s: the check let it pass:\n%s" % (name, report))
                failed += 1
            elif expected not in report:
                print("%s: refused, but without naming %s:\n%s" % (name, expected, report))
                failed += 1
            else:
                line = next(l for l in report.splitlines() if expected in l).strip()
                print("%s (2.%d.0): refused (%s)" % (name, minor, line))
    print("%d passed, %d failed" % (len(CHANGES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
