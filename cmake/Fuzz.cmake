# libFuzzer targets (QUARLE_FUZZ=ON, clang only). The whole shared code, JUCE included, is
# instrumented for coverage and built with AddressSanitizer and UndefinedBehaviorSanitizer, so a
# fault inside the framework that an input provokes is found too. Configure a separate build
# directory for it, e.g.
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUARLE_FUZZ=ON -DQUARLE_BUILD_BENCH=OFF
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUARLE_FUZZ needs clang for libFuzzer: configure with CC=clang CXX=clang++")
endif()

set(_quarle_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_compile_options(Quarle PUBLIC -fsanitize=fuzzer-no-link ${_quarle_fuzz_sanitizers})
target_link_options(Quarle PUBLIC ${_quarle_fuzz_sanitizers})

# The state restore: every block either applies or leaves the processor as it was.
add_executable(QuarleStateFuzz ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/StateBlockFuzz.cpp)
quarle_use_shared_code(QuarleStateFuzz)
target_link_options(QuarleStateFuzz PRIVATE -fsanitize=fuzzer)

# A bounded run from the committed seeds. New inputs go to the build directory, never into the
# committed corpus; a crashing input is written to fuzz-artifacts/ for replay.
enable_testing()
set(_quarle_fuzz_work ${CMAKE_BINARY_DIR}/fuzz-corpus)
file(MAKE_DIRECTORY ${_quarle_fuzz_work} ${CMAKE_BINARY_DIR}/fuzz-artifacts)
add_test(NAME StateBlockFuzz
    COMMAND QuarleStateFuzz -max_total_time=30 -timeout=10 -rss_limit_mb=2048
            -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-artifacts/
            ${_quarle_fuzz_work} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus)
set_tests_properties(StateBlockFuzz PROPERTIES TIMEOUT 120)
