#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How each build folder is configured, written once: the commands that share a
# folder must configure it alike, or each would undo the other's settings and
# rebuild everything. Sourced by scripts/run, scripts/test and scripts/fuzz.

# Every tree is built by clang and linked by lld, with Ninja: the tests' trees
# cost a third less to build than with gcc, ld and make. And the plain and fuzz
# trees compile each library as one unit (a unity build): Qt's headers, read
# once per unit, are most of a unit's time, and this halves the build. A name
# defined twice in a library's unnamed namespaces then fails to compile. The
# sanitizer tree compiles each source alone, as a plain `cmake --build` does,
# so that a source that compiles only after another in its unit fails there.
# The Debian package is built by gcc, Debian's compiler, in a tree of its own
# (scripts/package).
qtm830_configure() { # FOLDER [CMAKE OPTION...]
    local folder=$1
    shift
    # A tree first made by another compiler or generator: CMake would refuse it,
    # or drop its cache and these options with it, so start that tree afresh.
    if [ -f "$folder/CMakeCache.txt" ] &&
        ! { grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$folder/CMakeCache.txt" &&
            grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$folder/CMakeCache.txt"; }; then
        rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
    fi
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
        -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld "$@"
}

# The tool, the simulated module and the tests, optimised as they ship.
qtm830_configure_plain() { # FOLDER
    qtm830_configure "$1"
}

# The tests with AddressSanitizer and UndefinedBehaviorSanitizer: every report
# stops the program, so it fails its test. Unoptimised, which halves the
# build; line tables are all a report needs. No unity build: a source that
# lacks an #include or a declaration, or destroys a type it sees incomplete,
# compiles in a unit after one that has it, and only fails alone. With the
# precompiled Qt headers this costs about a tenth more of the tree's build;
# those headers still hide a Qt #include a source lacks, which a gcc build
# without unity, such as scripts/package's, shows.
qtm830_configure_asan() { # FOLDER
    qtm830_configure "$1" -DCMAKE_UNITY_BUILD=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
}

# The fuzz programs: the libraries they test are instrumented as well, and the
# programs add libFuzzer's main. Build only their target, qtm830_fuzzers.
# -O1 with line tables, as libFuzzer's own guide builds its targets.
qtm830_configure_fuzz() { # FOLDER [CMAKE OPTION...]
    local folder=$1
    shift
    qtm830_configure "$folder" -DQTM830_FUZZ=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        "$@"
}
