// The built-in table of known microcode versions and the digest groups that identify them.
#include <algorithm>
#include <cstring>

#include "prism/dl/gbi.hpp"

namespace Prism {
namespace {

using U = GBIUCode;
// The flag sets are positional, and a two-letter name is the union of its letters: LR {1, 0, 1, 0}
// sets the positions of L and of R. Reordering the fields of GBIFlags would silently change the
// meaning of every row below.
constexpr GBIFlags F{};
constexpr GBIFlags L{1, 0, 0, 0};
constexpr GBIFlags N{0, 1, 0, 0};
constexpr GBIFlags LR{1, 0, 1, 0};
constexpr GBIFlags R{0, 0, 1, 0};
constexpr GBIFlags LN{1, 1, 0, 0};
constexpr GBIFlags H{0, 0, 0, 1};
constexpr GBIFlags NH{0, 1, 0, 1};

// Versions whose names are known here. Builds named after other products are not listed: their
// names and digests have to come from a digest list of those builds.
const GBIInfo kInfos[] = {
    {"2.0D, 04-01-96 (F3D.NoN SDK Unknown)", U::Unsupported, N, 0},
    {"F3DTEX/A 1.23", U::Unsupported, F, 0},
    {"F3DFLX2.fifo 2.03F.ReJ", U::Unsupported, LR, 0},
    {"F3DAM2.fifo 2.05", U::Unsupported, F, 0},
    {"2.0H, 02-12-97 (S2D)", U::Unsupported, F, 0},
    {"2.0H, 02-12-97 (S2D Variant)", U::Unsupported, F, 0},
    {"2.0H, 02-12-97 (S2D.fifo)", U::Unsupported, F, 0},
    {"2.0H, 02-12-97 (S2D.fifo Variant)", U::Unsupported, F, 0},
    {"L3DEX 1.00", U::Unsupported, F, 0},
    {"L3DEX 1.21", U::Unsupported, F, 0},
    {"L3DEX 1.23 (Variant)", U::Unsupported, F, 0},
    {"L3DEX 1.23", U::Unsupported, F, 0},
    {"ZSortp 0.33", U::Unsupported, F, 0},

    {"2.0D, 04-01-96 (F3D SDK 2.0E)", U::F3D, F, 0},
    {"2.0D, 04-01-96 (F3D SDK 2.0F)", U::F3D, F, 0},
    {"2.0G, 09-30-96 (F3D SDK Unknown)", U::F3D, F, 0},
    {"2.0H, 02-12-97 (F3D SDK Unknown)", U::F3D, F, 0},
    {"2.0D, 04-01-96 (F3D.fifo SDK 2.0E)", U::F3D, F, 0},
    {"2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", U::F3D, N, 0},
    {"2.0G, 09-30-96 (F3D.NoN SDK Unknown)", U::F3D, N, 0},
    {"2.0D, 04-01-96 (F3D.NoN.fifo SDK 2.0E)", U::F3D, N, 0},
    {"2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", U::F3D, F, 0},

    {"F3DEX 0.95", U::F3DEX, F, 0},
    {"F3DLX 0.95", U::F3DEX, L, 0},
    {"F3DEX 0.96", U::F3DEX, F, 0},
    {"F3DEX 1.00", U::F3DEX, F, 0},
    {"F3DLP 0.96.Rej", U::F3DEX, LR, 0},
    {"F3DEX 1.21", U::F3DEX, F, 0},
    {"F3DEX 1.23 (Variant)", U::F3DEX, F, 0},
    {"F3DEX 1.21 (Variant)", U::F3DEX, F, 0},
    {"F3DLX 1.21", U::F3DEX, L, 0},
    {"F3DLX 1.23 (Variant)", U::F3DEX, L, 0},
    {"F3DLX 1.21.Rej", U::F3DEX, LR, 0},
    {"F3DLP 1.21.Rej", U::F3DEX, LR, 0},
    {"F3DLX 1.22", U::F3DEX, L, 0},
    {"F3DEX 1.23", U::F3DEX, F, 0},
    {"F3DLX 1.23", U::F3DEX, L, 0},
    {"F3DLX 1.23.Rej", U::F3DEX, LR, 0},
    {"F3DLX 1.23.Rej (Variant)", U::F3DEX, LR, 0},
    {"F3DLP 1.23.Rej", U::F3DEX, LR, 0},
    {"F3DEX.NoN 0.96", U::F3DEX, N, 0},
    {"F3DEX.NoN 1.00", U::F3DEX, N, 0},
    {"F3DLX.NoN 1.00", U::F3DEX, LN, 0},
    {"F3DEX.NoN 1.21", U::F3DEX, N, 0},
    {"F3DEX.NoN 1.22", U::F3DEX, N, 0},
    {"F3DEX.NoN 1.23 (Variant)", U::F3DEX, N, 0},
    {"F3DEX.NoN 1.21 (Variant)", U::F3DEX, N, 0},
    {"F3DLX.NoN 1.21", U::F3DEX, LN, 0},
    {"F3DLX.NoN 1.23 (Variant)", U::F3DEX, LN, 0},
    {"F3DEX.NoN 1.22 (Variant)", U::F3DEX, N, 0},
    {"F3DEX.NoN 1.23", U::F3DEX, N, 0},
    {"F3DLX.NoN 1.23", U::F3DEX, LN, 0},

    {"F3DLX2.xbus 2.08.Rej", U::F3DEX2, LR, 0},
    {"F3DEX2.fifo 2.03", U::F3DEX2, F, 0},
    {"F3DLX2.fifo 2.03.Rej", U::F3DEX2, LR, 0},
    {"F3DEX2.fifo 2.04", U::F3DEX2, F, 0},
    {"F3DEX2.fifo 2.04H", U::F3DEX2, H, 0},
    {"F3DEX2.fifo 2.05", U::F3DEX2, F, 0},
    {"F3DEX2.fifo 2.05.Rej", U::F3DEX2, R, 0},
    {"F3DEX2.fifo 2.06.Rej", U::F3DEX2, R, 0},
    {"F3DLX2.fifo 2.05.Rej", U::F3DEX2, LR, 0},
    {"F3DLX2.fifo 2.06.Rej", U::F3DEX2, LR, 0},
    {"F3DEX2.fifo 2.06", U::F3DEX2, F, 0},
    {"F3DEX2.fifo 2.07", U::F3DEX2, F, 0},
    {"F3DEX2.fifo 2.08", U::F3DEX2, F, 0},
    {"F3DEX2.fifo 2.08.Rej", U::F3DEX2, R, 0},
    {"F3DLX2.fifo 2.08.Rej", U::F3DEX2, LR, 0},
    {"F3DEX2.fifo 2.08 (POSLIGHT)", U::F3DEX2, F, 1},
    {"F3DEX2.xbus 2.05", U::F3DEX2, F, 0},
    {"F3DEX2.xbus 2.07", U::F3DEX2, F, 0},
    {"F3DLX2.xbus 2.07.Rej", U::F3DEX2, LR, 0},
    {"F3DEX2.xbus 2.08", U::F3DEX2, F, 0},
    {"F3DEX2.NoN.fifo 2.03", U::F3DEX2, N, 0},
    {"F3DEX2.NoN.fifo 2.04", U::F3DEX2, N, 0},
    {"F3DEX2.NoN.fifo 2.05", U::F3DEX2, N, 0},
    {"F3DEX2.NoN.fifo 2.06", U::F3DEX2, N, 0},
    {"F3DEX2.NoN.fifo 2.07", U::F3DEX2, N, 0},
    {"F3DEX2.NoN.fifo 2.08", U::F3DEX2, N, 0},
    {"F3DEX2.NoN.fifo 2.08H", U::F3DEX2, NH, 0},
    {"F3DEX2.NoN.xbus 2.06", U::F3DEX2, N, 0},
    {"F3DEX2.NoN.xbus 2.08", U::F3DEX2, N, 0},

    {"F3DZEX2.NoN.fifo 2.06H", U::F3DZEX2, N, 0},
    {"F3DZEX2.NoN.fifo 2.08I", U::F3DZEX2, N, 1},
    {"F3DZEX2.NoN.fifo 2.08J", U::F3DZEX2, N, 1},

    {"S2DEX 1.03", U::S2DEX, F, 0},
    {"S2DEX 1.05", U::S2DEX, F, 0},
    {"S2DEX 1.06", U::S2DEX, F, 0},
    {"S2DEX 1.07", U::S2DEX, F, 0},

    {"S2DEX2.fifo 2.04", U::S2DEX2, F, 0},
    {"S2DEX2.fifo 2.05", U::S2DEX2, F, 0},
    {"S2DEX2.fifo 2.06", U::S2DEX2, F, 0},
    {"S2DEX2.fifo 2.07", U::S2DEX2, F, 0},
    {"S2DEX2.fifo 2.05 [Safe]", U::S2DEX2, F, 0},
    {"S2DEX2.fifo 2.08", U::S2DEX2, F, 0},
    {"S2DEX2.xbus 2.06", U::S2DEX2, F, 0},
    {"S2DEX2.xbus 2.08", U::S2DEX2, F, 0},

    {"L3DEX2.fifo 2.05", U::L3DEX2, F, 0},
    {"L3DEX2.fifo 2.08", U::L3DEX2, F, 0},
};

// One digest can stand for several versions, because builds may share a text or data segment. The
// group then lists all of them, and comparing the text group with the data group settles which one
// is loaded.
struct GroupRow {
    // Number of bytes hashed from the start of the segment; a digest is only meaningful together
    // with this length.
    uint32_t length;
    uint64_t hash;
    // Up to three names, spelled exactly as in kInfos. Unused places are null and end the list, so
    // a name placed after a gap would be ignored.
    const char* names[3];
};

// Digest groups whose values are known here.
const GroupRow kTextRows[] = {
    {0x1430, 0xAC03DE5B7B1E710Full, {"F3DEX 1.23"}},
    {0x1430, 0x9A7772037D709388ull, {"F3DEX 1.21", "F3DEX 1.23 (Variant)"}},
    {0x13A0, 0x2DAE911B08F94FCFull, {"F3DEX 0.96", "F3DEX 1.00"}},
};
// A version is detected only if it is named in both the matching text row and the matching data
// row. For example, the second text row offers F3DEX 1.21 and F3DEX 1.23 (Variant), the second row
// here offers F3DEX 1.21 and F3DEX 1.21 (Variant), and F3DEX 1.21 is the one they share.
const GroupRow kDataRows[] = {
    {0x800, 0x3828B4F75B0A0E6Aull, {"F3DEX 1.23"}},
    {0x800, 0x4B5FDED20C137EC1ull, {"F3DEX 1.21", "F3DEX 1.21 (Variant)"}},
    {0x420, 0x3D4CAB9C82AD3772ull, {"F3DEX2.fifo 2.08"}},
    {0x400, 0x8F5D64011662220Cull, {"ZSortp 0.33"}},
};

// The row count K is deduced from the array, so rows can be added to a table without changing a
// size elsewhere.
template <size_t K>
std::vector<GBIHashGroup> buildGroups(const GroupRow (&rows)[K]) {
    std::vector<GBIHashGroup> groups;
    for (const GroupRow& row : rows) {
        GBIHashGroup g{row.length, row.hash, {}};
        for (const char* name : row.names) {
            if (name == nullptr) break;
            // The stored pointers refer to entries of kInfos, which live as long as the program.
            // findGbiByHashes later compares them by address, so both tables must resolve their
            // names through this same lookup. A name that is not found is dropped without a
            // message, and the group is kept even if it ends up with no entries.
            if (const GBIInfo* info = findBuiltinGBIInfo(name)) g.gbis.push_back(info);
        }
        groups.push_back(std::move(g));
    }
    // Lookups hash each segment once, in ascending length order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const GBIHashGroup& a, const GBIHashGroup& b) { return a.length < b.length; });
    // For the text rows the order is now 0x13A0 and then the two 0x1430 rows, which keep their
    // table order because the sort is stable. matchGroups depends on this ascending order.
    return groups;
}

// Owns the group vectors for as long as the view made from them is in use.
struct BuiltinDatabase {
    std::vector<GBIHashGroup> text = buildGroups(kTextRows);
    std::vector<GBIHashGroup> data = buildGroups(kDataRows);
    // Has to stay the last member: members are initialised in declaration order, and the view is
    // built from the two finished vectors.
    GBIDatabase view{text, data};
};

} // namespace

// The span refers to the static table itself, so nothing is copied and it never dangles.
std::span<const GBIInfo> builtinGBIInfos() { return kInfos; }

// Linear scan with an exact comparison, so case, spaces and suffixes such as (Variant) all count.
// The first entry wins if a name occurs twice, and null is returned if it does not occur. The name
// itself must not be null.
const GBIInfo* findBuiltinGBIInfo(const char* name) {
    for (const GBIInfo& info : kInfos) {
        if (std::strcmp(info.name, name) == 0) return &info;
    }
    return nullptr;
}

const GBIDatabase& builtinGBIDatabase() {
    // Built on the first call and kept until the program ends; the language makes this
    // initialisation safe when several threads arrive at once. The GBIManager constructor calls
    // this function early so that the sorting cost does not fall on the first detection.
    static const BuiltinDatabase database;
    return database.view;
}

} // namespace Prism
