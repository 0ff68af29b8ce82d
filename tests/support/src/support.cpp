// Shared test fixtures live here; see the headers in include/zarn_test.
namespace zarn_test {
int support_version() { return 1; }
} // namespace zarn_test
