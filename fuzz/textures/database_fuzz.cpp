// Bytes read as a pack's "prism.json": tolerantly, then written back and read again; strictly,
// entry by entry as packs are loaded, which must give what the whole parsed document gives.
#include "textures/replacement_database.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

// Puts the input through both readers and traps on a disagreement. An input that the tolerant
// reader refuses still goes on to the strict comparison below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Prism::ReplacementDatabase db;
    std::vector<std::string> problems;
    if (Prism::readReplacementDatabase(text, db, problems)) {
        // The first read may drop or normalise things, so the input text is no yardstick. Its
        // written form is: it must read back without problems and write out identically.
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

    // Flag and error text together tell three outcomes apart: malformed JSON (false, empty), a
    // document that does not convert (true, message) and success (true, empty).
    bool wholeParsed = true, streamedParsed = false;
    std::string wholeError, streamedError;
    Prism::ReplacementDatabase whole, streamed;
    try {
        // A throw here skips the assignment and leaves `whole` default, so after a failure
        // `streamed` must also write out like an empty database.
        whole = nlohmann::json::parse(text).get<Prism::ReplacementDatabase>();
    } catch (const nlohmann::json::parse_error&) {
        // parse_error derives from json::exception, so its handler has to come first, or malformed
        // text would count as a conversion error.
        wholeParsed = false;
    } catch (const nlohmann::json::exception& e) {
        wholeError = e.what();
    }
    try {
        streamedParsed = Prism::parseReplacementDatabase(text, streamed);
    } catch (const nlohmann::json::exception& e) {
        // The throw skipped the assignment from the return value. Malformed text must therefore be
        // reported by returning false: a thrown parse error would end up here and mismatch
        // `wholeParsed`.
        streamedParsed = true;
        streamedError = e.what();
    }
    if (wholeParsed != streamedParsed || wholeError != streamedError ||
        Prism::writeReplacementDatabase(whole) != Prism::writeReplacementDatabase(streamed) ||
        whole.tableHashMap != streamed.tableHashMap) {
        __builtin_trap();
    }
    return 0;
}
