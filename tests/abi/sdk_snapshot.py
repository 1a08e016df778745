#!/usr/bin/env python3
"""The ABI a plug-in compiled against the SDK's headers sees, as sorted lines "KEY<TAB>VALUE".

Nothing here names a declaration of the SDK: everything that <a3d/sdk.h> declares beyond the
system headers it includes is taken from clang's AST of the headers themselves.

  record / base / field      every record's size and alignment, its bases, every field's offset
                             and type (private fields too, from clang's record layouts)
  slot                       every virtual table slot of every class, with the full signature of
                             the operation in it (noexcept included), as the Itanium C++ ABI
                             numbers them (the destructor takes two); checked against the slots
                             the compiler gives pointers to member functions
  interface                  a class only the host implements: every constructor it declares is
                             protected or private (plug-ins never derive from it)
  method / function          every other operation and free function, with its signature
  enum / enumerator          every enumeration's underlying type and every enumerator's value
  typedef                    every type name, as the type it stands for
  variable / guid            every variable's type, and the value of each GUID (variables, and
                             operations without arguments that return one)
  template                   every template, with its parameters
  macro                      every macro the headers define, as its definition

Usage: sdk_snapshot.py INCLUDE_DIR [COMPILER FLAG...]
  COMPILER defaults to clang++; FLAGs (-D..., -I...) select a configuration of the headers.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HEADER = "a3d/sdk.h"


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit("sdk_snapshot: %s failed:\n%s" % (" ".join(command[:2]) + " ...", result.stderr))
    return result.stdout


def type_text(node):
    """The canonical spelling of a node's type: what it stands for, not the name it was written with."""
    t = node.get("type", {})
    return t.get("desugaredQualType", t.get("qualType", ""))


def written_type(node):
    return node.get("type", {}).get("qualType", "")


def split_function_type(text):
    """'float (int, char) const noexcept' -> ('float', 'int, char', 'const noexcept')."""
    start = text.find("(")
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[:start].strip(), text[start + 1:i], text[i + 1:].strip()
    return text, "", ""


class Snapshot:
    def __init__(self, include, compiler, flags):
        self.include = include
        self.compiler = compiler
        self.flags = flags
        self.lines = {}
        self.records = {}       # name -> (node, kind)
        self.program = []       # statements of the value program
        self.slot_checks = []   # (key, class, member pointer expression)
        self.value_keys = []

    def add(self, key, value):
        if key in self.lines and self.lines[key] != value:
            value = self.lines[key] + " | " + value
        self.lines[key] = value

    # ---- what the system headers alone declare, to leave out ----

    def system_includes(self):
        names = set()
        for folder, _, files in os.walk(self.include):
            for f in files:
                with open(os.path.join(folder, f), errors="replace") as text:
                    names.update(re.findall(r'^\s*#\s*include\s*<([^>]+)>', text.read(), re.M))
        return sorted(n for n in names if not n.startswith("a3d/"))

    def compile_flags(self):
        return ["-std=c++17", "-I", self.include] + self.flags

    def ast(self, source):
        with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as tu:
            tu.write(source)
        try:
            text = run([self.compiler] + self.compile_flags() + ["-fsyntax-only", "-Xclang", "-ast-dump=json", tu.name])
            macros = run([self.compiler] + self.compile_flags() + ["-E", "-dM", tu.name])
        finally:
            os.unlink(tu.name)
        return json.loads(text), macros

    # ---- the declarations ----

    def walk(self, decls, scope):
        for node in decls:
            kind = node.get("kind")
            name = node.get("name", "")
            if node.get("isImplicit") or kind in ("LinkageSpecDecl",):
                if kind == "LinkageSpecDecl":
                    self.walk(node.get("inner", []), scope)
                continue
            qualified = scope + name
            if scope == "" and qualified in self.system_names:
                continue
            if kind == "NamespaceDecl":
                self.walk(node.get("inner", []), qualified + "::")
            elif kind in ("CXXRecordDecl", "ClassTemplateSpecializationDecl") and node.get("completeDefinition") and name:
                if kind == "ClassTemplateSpecializationDecl":
                    arguments = [a.get("type", {}).get("qualType", "?") for a in node.get("inner", [])
                                 if a.get("kind") == "TemplateArgument"]
                    qualified += "<" + ", ".join(arguments) + ">"
                self.record(node, qualified)
            elif kind == "EnumDecl":
                self.enum(node, qualified)
            elif kind in ("TypedefDecl", "TypeAliasDecl"):
                self.add("typedef " + qualified, type_text(node))
            elif kind == "VarDecl":
                self.variable(node, qualified)
            elif kind == "FunctionDecl":
                self.function("function", node, qualified)
            elif kind in ("ClassTemplateDecl", "FunctionTemplateDecl"):
                parameters = [p.get("tagUsed", "") + " " + p.get("name", "") if p.get("kind") == "TemplateTypeParmDecl"
                              else type_text(p) + " " + p.get("name", "")
                              for p in node.get("inner", []) if p.get("kind", "").startswith("Template")
                              and p.get("kind", "").endswith("ParmDecl")]
                body = [n for n in node.get("inner", []) if n.get("kind") in ("CXXRecordDecl", "FunctionDecl")]
                what = ("class" if kind == "ClassTemplateDecl" else written_type(body[0]) if body else "function")
                self.add("template " + qualified, "<" + ", ".join(parameters) + "> " + what)
                for n in node.get("inner", []):
                    if n.get("kind") == "ClassTemplateSpecializationDecl" and n.get("completeDefinition"):
                        self.walk([n], scope)

    def function(self, what, node, qualified):
        params = [type_text(p) for p in node.get("inner", []) if p.get("kind") == "ParmVarDecl"]
        ret, _, qualifiers = split_function_type(type_text(node))
        key_qualifiers = " const" if re.match(r"const\b", qualifiers) else ""
        notes = [n for n in ("inline", "constexpr") if node.get(n)]
        if node.get("storageClass") == "static":
            notes.append("static")
        if node.get("explicitlyDeleted"):
            notes.append("deleted")
        self.add("%s %s(%s)%s" % (what, qualified, ", ".join(params), key_qualifiers),
                 " ".join([type_text(node)] + notes))
        return params, ret, qualifiers

    def variable(self, node, qualified):
        canonical = type_text(node)
        self.add("variable " + qualified, canonical + (" constexpr" if node.get("constexpr") else ""))
        defined = node.get("constexpr") or node.get("inline") or node.get("init")
        if re.fullmatch(r"(const )?GUID", canonical) and defined:
            self.value("guid " + qualified, "Guid(%s)" % qualified)
        elif defined and node.get("constexpr") and re.fullmatch(r"(const )?(unsigned )?(char|short|int|long|long long|bool)", canonical):
            self.value("value " + qualified, "Number((long long)(%s))" % qualified)

    def value(self, key, expression):
        self.value_keys.append(key)
        self.program.append('    Put("%s", %s);' % (key, expression))

    def enum(self, node, qualified):
        underlying = node.get("fixedUnderlyingType")
        self.add("enum " + qualified, "%s%s" % (("scoped " if node.get("scopedEnumTag") else ""),
                                                 type_text({"type": underlying}) if underlying else "int (not fixed)"))
        prefix = qualified + "::" if node.get("scopedEnumTag") else (qualified.rsplit("::", 1)[0] + "::" if "::" in qualified else "")
        for constant in node.get("inner", []):
            if constant.get("kind") == "EnumConstantDecl":
                self.value("enumerator %s::%s" % (qualified, constant["name"]),
                           "Number((long long)(%s%s))" % (prefix, constant["name"]))

    def record(self, node, name):
        self.records[name] = node
        access = "private" if node.get("tagUsed") == "class" else "public"
        bases = node.get("bases", [])
        self.add("record " + name, node.get("tagUsed", "struct"))
        for i, base in enumerate(bases):
            self.add("base %s %d" % (name, i), "%s%s %s" % ("virtual " if base.get("isVirtual") else "",
                                                          base.get("access", ""), type_text(base)))
        fields = []
        constructors = []
        virtuals = []
        for member in node.get("inner", []):
            kind = member.get("kind")
            if kind == "AccessSpecDecl":
                access = member.get("access")
                continue
            if member.get("isImplicit"):
                continue
            if kind == "FieldDecl":
                fields.append(member.get("name", ""))
                self.add("field %s::%s" % (name, member.get("name", "")), "%s %s" % (access, type_text(member)))
            elif kind in ("CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl"):
                what = {"CXXMethodDecl": "method", "CXXConstructorDecl": "constructor", "CXXDestructorDecl": "destructor"}[kind]
                member_name = member.get("name", "")
                params, ret, qualifiers = self.function(what, member, name + "::" + member_name)
                key = "method %s::%s(%s)" % (name, member_name, ", ".join(params))
                self.add("access " + key[len("method "):], access)
                if kind == "CXXConstructorDecl":
                    constructors.append(access)
                if member.get("virtual") or any(n.get("kind") == "OverrideAttr" for n in member.get("inner", [])):
                    virtuals.append({"name": member_name, "params": params, "const": qualifiers.startswith("const"),
                                     "signature": type_text(member), "access": access, "kind": kind,
                                     "pointer": written_type(member)})
                elif kind == "CXXMethodDecl" and member.get("storageClass") == "static" and not params \
                        and re.fullmatch(r"const GUID ?&", ret) and access == "public":
                    self.value("guid %s::%s()" % (name, member_name), "Guid(%s::%s())" % (name, member_name))
            elif kind == "VarDecl":
                self.variable(member, name + "::" + member.get("name", ""))
            elif kind in ("CXXRecordDecl", "EnumDecl", "TypedefDecl", "TypeAliasDecl") and member.get("name"):
                self.walk([member], name + "::")
        if constructors and all(a != "public" for a in constructors):
            self.add("interface " + name, "host-implemented: only the host derives from it")
        node["_fields"] = fields
        node["_virtuals"] = virtuals
        node["_bases"] = [type_text(b) for b in bases if not b.get("isVirtual")]
        self.program.append("    Put(\"size %s\", Number(sizeof(%s)), Number(alignof(%s)));" % (name, name, name))

    # ---- virtual tables, by the Itanium C++ ABI's rules for single inheritance ----

    def vtable(self, name, cache):
        if name in cache:
            return cache[name]
        node = self.records.get(name)
        if node is None:
            cache[name] = []
            return []
        bases = node["_bases"]
        table = list(self.vtable(bases[0], cache)) if bases else []
        for v in node["_virtuals"]:
            if v["kind"] == "CXXDestructorDecl":
                slots = [i for i, entry in enumerate(table) if entry["kind"] == "CXXDestructorDecl"]
                entries = [dict(v, which="complete"), dict(v, which="deleting")]
                if slots:
                    table[slots[0]], table[slots[1]] = entries
                else:
                    table.extend(entries)
                continue
            overridden = [i for i, entry in enumerate(table) if entry["kind"] == "CXXMethodDecl" and
                          entry["name"] == v["name"] and entry["params"] == v["params"] and entry["const"] == v["const"]]
            if overridden:
                table[overridden[0]] = dict(v, owner=name)
            else:
                table.append(dict(v, owner=name))
        cache[name] = table
        return table

    def vtables(self):
        cache = {}
        for name, node in self.records.items():
            table = self.vtable(name, cache)
            for slot, entry in enumerate(table):
                if entry["kind"] == "CXXDestructorDecl":
                    self.add("slot %s %03d" % (name, slot), "destructor (%s)" % entry["which"])
                    continue
                self.add("slot %s %03d" % (name, slot), "%s%s: %s" % (
                    "" if entry.get("owner") == name else "inherited ", entry["name"], entry["signature"]))
                if entry["access"] == "public" and entry.get("owner") == name:
                    ret, params, qualifiers = split_function_type(entry["pointer"])
                    pointer = "%s (%s::*)(%s) %s" % (ret, name, params, qualifiers)
                    self.slot_checks.append(("slot %s %03d" % (name, slot), slot,
                                             "static_cast<%s>(&%s::%s)" % (pointer, name, entry["name"])))

    # ---- what only the compiler can tell: layouts, slots, values ----

    def compiled_values(self):
        source = ['#include <stdint.h>', '#include <stdio.h>', '#include <string.h>', '#include <%s>' % HEADER, '',
                  'static void Put(const char* key, const char* a, const char* b = nullptr) {',
                  '    printf("%s\\t%s%s%s\\n", key, a, b ? " " : "", b ? b : "");',
                  '}',
                  'static char buffers[64][80];',
                  'static int next;',
                  'static const char* Number(long long n) {',
                  '    char* b = buffers[next++ % 64]; snprintf(b, 80, "%lld", n); return b;',
                  '}',
                  'static const char* Guid(const GUID& g) {',
                  '    char* b = buffers[next++ % 64];',
                  '    snprintf(b, 80, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)g.Data1, g.Data2, g.Data3,',
                  '             g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);',
                  '    return b;',
                  '}',
                  '// The slot a pointer to a virtual operation stands for: the Itanium C++ ABI keeps one plus',
                  '// the slot\'s byte offset from the table\'s address point in its first word.',
                  'template <typename F> static const char* Slot(F f) {',
                  '    uintptr_t words[2]; static_assert(sizeof f == sizeof words, "two words");',
                  '    memcpy(words, &f, sizeof words);',
                  '    return Number((words[0] & 1) ? (long long)((words[0] - 1) / sizeof(void*)) : -1);',
                  '}',
                  'int main() {']
        source += self.program
        for key, _, expression in self.slot_checks:
            source.append('    Put("check %s", Slot(%s));' % (key, expression))
        source += ['    return 0;', '}', '']
        with tempfile.TemporaryDirectory() as work:
            program = os.path.join(work, "values.cpp")
            with open(program, "w") as f:
                f.write("\n".join(source))
            layouts = run([self.compiler] + self.compile_flags() + ["-w", "-Xclang", "-fdump-record-layouts-simple",
                                                                    program, "-o", os.path.join(work, "values")])
            output = run([os.path.join(work, "values")])
        self.layouts(layouts)
        for line in output.splitlines():
            key, _, value = line.partition("\t")
            if key.startswith("check "):
                key = key[len("check "):]
                expected = int(key.rsplit(" ", 1)[1], 10)
                if int(value) != expected:
                    sys.exit("sdk_snapshot: %s: the compiler puts it in slot %s; this script's reckoning is wrong"
                             % (key, value))
            elif key.startswith("size "):
                size, align = value.split()
                self.lines["record " + key[len("size "):]] += " size %s align %s" % (size, align)
            else:
                self.add(key, value)

    def layouts(self, dump):
        for block in dump.split("*** Dumping AST Record Layout")[1:]:
            match = re.search(r"Type: (?:struct|class|union) (.+)\n", block)
            offsets = re.search(r"FieldOffsets: \[([^\]]*)\]", block)
            if not match or not offsets:
                continue
            name = match.group(1).strip()
            node = self.records.get(name)
            if node is None:
                continue
            bits = [int(b) for b in offsets.group(1).replace(",", " ").split()]
            for field, bit in zip(node["_fields"], bits):
                key = "field %s::%s" % (name, field)
                self.lines[key] = "offset %d %s" % (bit // 8, self.lines[key])

    def take(self):
        sdk, macros = self.ast("#include <%s>\n" % HEADER)
        system, system_macros = self.ast("".join("#if __has_include(<%s>)\n#include <%s>\n#endif\n" % (h, h)
                                                    for h in self.system_includes()))
        self.system_names = set()
        pending = list(system.get("inner", []))
        while pending:
            n = pending.pop()
            if n.get("kind") == "LinkageSpecDecl":
                pending.extend(n.get("inner", []))
            elif n.get("name"):
                self.system_names.add(n["name"])
        self.walk(sdk.get("inner", []), "")
        self.vtables()
        self.compiled_values()
        known = set(system_macros.splitlines())
        version = {}
        for line in macros.splitlines():
            if line in known:
                continue
            m = re.match(r"#define (\w+)(\([^)]*\))? ?(.*)$", line)
            if not m:
                continue
            v = re.match(r"A3D_SDK_VERSION_(MAJOR|MINOR|PATCH)$", m.group(1))
            if v:
                version[v.group(1)] = m.group(3).strip()
                continue
            self.add("macro " + m.group(1) + (m.group(2) or ""), " ".join(m.group(3).split()))
        print("version\t%s.%s.%s" % (version.get("MAJOR", "?"), version.get("MINOR", "?"), version.get("PATCH", "?")))
        for key in sorted(self.lines):
            print("%s\t%s" % (key, self.lines[key]))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    include = os.path.abspath(sys.argv[1])
    compiler = sys.argv[2] if len(sys.argv) > 2 else "clang++"
    Snapshot(include, compiler, sys.argv[3:]).take()


if __name__ == "__main__":
    main()
