// The widget-test helpers of tests/ui, built into this binary too (each test directory is its own
// program).
#include "tests/ui/ui_test_support.cc"  // NOLINT(bugprone-suspicious-include)
