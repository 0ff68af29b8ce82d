// Every test of translated code starts with the main segment's translated routines registered at
// their addresses, as a game start leaves them, since routines call one another through the
// registry. A test's stand-ins replace them for that test; the next one starts from the list again.
#include <gtest/gtest.h>

#include "../section_funcs.hpp"
#include "translated/sections.hpp"
#include "zarn/registry.hpp"

namespace {

class MainSegmentRegistered : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        for (const FuncEntry& e : translated::main_section_funcs())
            if (e.size != 0) zarn::register_function_at(translated::kMainVram + e.offset, e.func);
    }
};

[[maybe_unused]] const bool kListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new MainSegmentRegistered);
    return true;
}();

} // namespace
