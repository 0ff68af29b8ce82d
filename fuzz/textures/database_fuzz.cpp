// Bytes read as a pack's "prism.json", tolerantly and strictly, then written back and read again.
#include "textures/replacement_database.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Prism::ReplacementDatabase db;
    std::vector<std::string> problems;
    if (Prism::readReplacementDatabase(text, db, problems)) {
        const std::string written = Prism::writeReplacementDatabase(db);
        Prism::ReplacementDatabase again;
        std::vector<std::string> none;
        if (!Prism::readReplacementDatabase(written, again, none) || !none.empty() ||
            Prism::writeReplacementDatabase(again) != written) {
            __builtin_trap();
        }
        for (const auto& t : db.textures) {
            db.resolveOperation(t.path, t.operation);
            db.resolveShift(t.path, t.shift);
        }
    }
    try {
        nlohmann::json::parse(text).get<Prism::ReplacementDatabase>();
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
