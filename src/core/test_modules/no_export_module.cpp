// A library that is no plug-in: it lacks the init procedure.
extern "C" __attribute__((visibility("default"))) int VeskSomethingElse() { return 1; }
