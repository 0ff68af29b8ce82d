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
    out += "alignas(16) const unsigned char " + sym + "[] = {\n";
    char buf[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%u,", bytes[i]);
        out += buf;
        if (i % 32 == 31) out += '\n';
    }
    if (bytes.empty()) out += "0";
    out += "\n};\n";
    out += "const unsigned long long " + sym + "_size = " + std::to_string(bytes.size()) + "ULL;\n";
    std::ofstream o(argv[3], std::ios::binary | std::ios::trunc);
    o << out;
    return o.good() ? 0 : 1;
}
