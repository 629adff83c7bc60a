// What built this program: its version and the compiler flags (filled in by the build).
#pragma once

// The project version, e.g. "0.9.0 (git 6ef2248-dirty)": the version set in CMakeLists.txt and,
// for a build from a git checkout, what `git describe` said at build time.
const char* project_version();

// The compiler and the flags the sources were compiled with, e.g. "GNU 12.2.0 -O2 -ffp-contract=off".
const char* build_flags();
