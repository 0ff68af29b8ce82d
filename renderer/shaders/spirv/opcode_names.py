#!/usr/bin/env python3
# Writes the opcode-name table of the SPIR-V grammar as a C++ include: {opcode, "OpName"}, sorted.
import json
import sys

grammar = json.load(open(sys.argv[1]))
names = {}
for instruction in grammar["instructions"]:
    names.setdefault(instruction["opcode"], instruction["opname"])
with open(sys.argv[2], "w") as out:
    out.write("// Generated from the SPIR-V grammar; do not edit.\n")
    for opcode in sorted(names):
        out.write('{%d, "%s"},\n' % (opcode, names[opcode]))
