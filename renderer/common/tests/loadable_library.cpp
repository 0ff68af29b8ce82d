// Loaded by the support tests as one of the program's helper libraries.
extern "C" int prism_test_loadable_answer() { return 42; }
