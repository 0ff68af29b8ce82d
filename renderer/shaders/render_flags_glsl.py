#!/usr/bin/env python3
# Writes the render flags of prism/render_flags.inc as GLSL macros: RenderFlag_<name> for a bit,
# RenderFlag_<name>Shift and RenderFlag_<name>Mask for a field. Macros rather than constants, so
# that a shader holds the same numbers it would with the values typed in (a GLSL constant of its
# own becomes a SPIR-V one whether read or not).
import re
import sys

FLAG = re.compile(r"PRISM_RENDER_FLAG\((\w+), (\d+)\)$")
FIELD = re.compile(r"PRISM_RENDER_FIELD\((\w+), (\d+), (\d+)\)$")

source, target = sys.argv[1], sys.argv[2]
lines = ["// Generated from prism/render_flags.inc by render_flags_glsl.py; do not edit."]
for number, text in enumerate(open(source), 1):
    text = text.strip()
    if not text or text.startswith("//"):
        continue
    flag, field = FLAG.match(text), FIELD.match(text)
    if flag:
        name, bit = flag.group(1), int(flag.group(2))
        lines.append(f"#define RenderFlag_{name} 0x{1 << bit:X}u")
    elif field:
        name, shift, width = field.group(1), int(field.group(2)), int(field.group(3))
        lines.append(f"#define RenderFlag_{name}Shift {shift}")
        lines.append(f"#define RenderFlag_{name}Mask 0x{((1 << width) - 1) << shift:X}u")
    else:
        sys.exit(f"{source}:{number}: neither PRISM_RENDER_FLAG(name, bit) nor PRISM_RENDER_FIELD(name, shift, width)")
with open(target, "w") as out:
    out.write("\n".join(lines) + "\n")
