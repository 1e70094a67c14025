#!/usr/bin/env bash
# How each build folder is configured, written once: the commands that share a
# folder must configure it alike, or each would undo the other's settings and
# rebuild everything. Sourced by scripts/run, scripts/test and scripts/fuzz.

# Every tree compiles each library as one unit (a unity build): Qt's headers,
# read once per unit, are most of a unit's time, and this halves the build.
# A name defined twice in a library's unnamed namespaces then fails to compile.

# The tool, the simulated module and the tests, as they ship.
qtm830_configure_plain() { # FOLDER
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON
}

# The tests with AddressSanitizer and UndefinedBehaviorSanitizer: every report
# stops the program, so it fails its test. Built with clang, which compiles
# this tree in less than half the time gcc takes with the sanitizers on, and
# unoptimised, which halves it again; line tables are all a report needs.
qtm830_configure_asan() { # FOLDER
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
}

# The fuzz programs: the libraries they test are instrumented as well, and the
# programs add libFuzzer's main. Build only their target, qtm830_fuzzers.
qtm830_configure_fuzz() { # FOLDER [CMAKE OPTION...]
    local folder=$1
    shift
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        -DQTM830_FUZZ=ON "$@"
}
