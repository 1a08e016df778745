#!/usr/bin/env python3
"""Holds the SDK's ABI, as sdk_snapshot.py prints it, against the last release's, by the rule of
sdk/include/a3d/version.h:

  - a change or a removal of anything a plug-in built before could notice (a type, a result, a
    parameter, noexcept, a field, an offset, a size, a virtual table slot, a value, an access)
    needs a new major version;
  - a minor version may only add names: new records, enumerations, enumerators, type names,
    variables, GUIDs, macros, free functions, and non-virtual operations of a class; and virtual
    operations behind the existing ones of an interface only the host implements (snapshot lines
    "interface ..."), which no plug-in derives from;
  - anything else added to what existed (a field, a virtual slot of a class a plug-in derives from)
    is a change, and needs a new major version too.

Usage: abi_compare.py BASELINE_SNAPSHOT CURRENT_SNAPSHOT [CONFIGURATION]
Prints the verdict; exit 0 when the current ABI may stand at its version, 1 when not.
"""
import sys


def read(path):
    lines = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            if key:
                lines[key] = value
    return lines


def owner(key):
    """The record a member line belongs to, or None for a line that is a name of its own."""
    kind, _, rest = key.partition(" ")
    if kind in ("slot", "base"):
        return rest.rsplit(" ", 1)[0]
    if kind in ("field", "method", "constructor", "destructor", "access", "interface"):
        name = rest.split("(", 1)[0]
        return name.rsplit("::", 1)[0] if kind != "interface" else name
    if kind == "enumerator":
        return "enum " + rest.rsplit("::", 1)[0]
    return None


def version(text):
    return tuple(int(part) for part in text.split("."))


def main():
    baseline, current = read(sys.argv[1]), read(sys.argv[2])
    configuration = sys.argv[3] if len(sys.argv) > 3 else "default"
    base_version, now_version = baseline.pop("version"), current.pop("version")
    label = "" if configuration == "default" else " (configuration %s)" % configuration
    base_records = {k.split(" ", 1)[1] for k in baseline if k.startswith("record ")}
    interfaces = {k.split(" ", 1)[1] for k in baseline if k.startswith("interface ")}
    last_slot = {}
    for key in baseline:
        if key.startswith("slot "):
            record, slot = key[len("slot "):].rsplit(" ", 1)
            last_slot[record] = max(last_slot.get(record, -1), int(slot))

    changed = sorted(k for k in baseline if k in current and baseline[k] != current[k])
    removed = sorted(k for k in baseline if k not in current)
    allowed, refused = [], []
    for key in sorted(k for k in current if k not in baseline):
        kind = key.split(" ", 1)[0]
        record = owner(key)
        if record is None:
            allowed.append(key)                       # a name of its own
        elif record.startswith("enum "):
            allowed.append(key)                       # an enumerator, a name of its own
        elif record not in base_records:
            allowed.append(key)                       # a member of a new record
        elif kind in ("method", "constructor", "access"):
            allowed.append(key)                       # a non-virtual operation of an existing class
        elif kind == "slot" and record in interfaces and int(key.rsplit(" ", 1)[1]) > last_slot.get(record, -1):
            allowed.append(key)                       # behind the existing slots of a host-only interface
        else:
            refused.append(key)

    minor = version(now_version)[1]
    base_major, base_minor = version(base_version)[0], version(base_version)[1]
    if version(now_version)[0] != base_major:
        print("the SDK is version %s but the baseline is of %s: a new major version takes a new baseline "
              "(scripts/abi-baseline)" % (now_version, base_version))
        return 1
    failed = False
    if changed or removed or refused:
        failed = True
        print("incompatible with %s%s: a plug-in built against it would misread this; that needs a new major "
              "version (%d.0.0) and a new baseline, whatever the minor version:" % (base_version, label, base_major + 1))
        for key in changed:
            print("  changed: %s\n      was: %s\n      now: %s" % (key, baseline[key], current[key]))
        for key in removed:
            print("  removed: %s    was: %s" % (key, baseline[key]))
        for key in refused:
            print("  added where only a new major version may add: %s    %s" % (key, current[key]))
    if allowed and minor <= base_minor:
        failed = True
        print("the ABI adds to %s's%s without a new minor version (now %s; make it %d.%d.0):"
              % (base_version, label, now_version, base_major, base_minor + 1))
        for key in allowed:
            print("  added: %s    %s" % (key, current[key]))
    if failed:
        return 1
    print("the SDK's ABI%s is %s's%s" % (label, base_version, ", with additions that %s may make" % now_version
                                         if allowed else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
