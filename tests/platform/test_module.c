// A module with one entry point, loaded by the module tests under several names.
__attribute__((visibility("default"))) int pelvane_test_answer(void) { return 42; }
