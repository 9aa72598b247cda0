#ifndef QUILLMAR_TESTS_SUPPORT_FUZZ_CHECK_H
#define QUILLMAR_TESTS_SUPPORT_FUZZ_CHECK_H

// A fuzzer's check of what a parser promises: a broken promise stops the run at
// once, as a crash would, so that libFuzzer keeps the input that broke it.
inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

#endif
