#pragma once

// What the fuzz targets share: the check that makes a broken invariant a finding, and a
// scratch folder of this process (on /dev/shm where there is one) for the readers that take
// their input as a file. The folder and the files named in it are removed at exit.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

// Traps (libFuzzer reports the input) when condition is false.
inline void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

// The scratch folder (made on first use) and the files named in it.
struct ScratchFiles {
    static inline std::string folder;
    static inline std::set<std::string> files;
    static void Remove()
    {
        for (const std::string& file : files) std::remove(file.c_str());
        ::rmdir(folder.c_str());
    }
};

// The path of name in the scratch folder.
inline std::string ScratchFile(const char* name)
{
    if (ScratchFiles::folder.empty()) {
        std::string pattern =
            std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/quarnfuzz.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ScratchFiles::folder = pattern;
        std::atexit(ScratchFiles::Remove);
    }
    const std::string path = ScratchFiles::folder + "/" + name;
    ScratchFiles::files.insert(path);
    return path;
}

// Writes the input to name in the scratch folder; returns its path.
inline std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = ScratchFile(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(out.good());
    return path;
}
