#pragma once

// The project's version, as the build gives it (the version of the top-level CMake project).
// The command line and the application print it for --version.
inline const char* ProjectVersion() { return QB_VERSION; }
