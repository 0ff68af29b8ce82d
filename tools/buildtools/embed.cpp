// Writes a C++ source holding the bytes of a file, so assets ship inside the program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zarn_embed_tool <input> <symbol> <output.cpp>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zarn_embed_tool: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string sym = argv[2];
    std::string out;
    out.reserve(bytes.size() * 5 + 256);
    out += "extern const unsigned char " + sym + "[];\n";
    out += "extern const unsigned long long " + sym + "_size;\n";
    // One string literal, not a list of numbers: a compiler reads it as a few tokens (a shader's
    // list of 400,000 numbers took a second to compile). It holds one byte more, its closing zero.
    out += "alignas(16) const unsigned char " + sym + "[" + std::to_string(bytes.size() + 1) + "] =\n\"";
    char buf[8];
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = bytes[i];
        // Three octal digits always, so that a digit after an escape stays a character of its own.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '?') {
            out += char(c);
            column += 1;
        } else {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
            column += 4;
        }
        if (column >= 120) {
            out += "\"\n\"";
            column = 0;
        }
    }
    out += "\";\n";
    out += "const unsigned long long " + sym + "_size = " + std::to_string(bytes.size()) + "ULL;\n";
    std::ofstream o(argv[3], std::ios::binary | std::ios::trunc);
    o << out;
    return o.good() ? 0 : 1;
}
