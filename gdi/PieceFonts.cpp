#include "gdi/PieceFonts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gdi/Font.h"

namespace fs = std::filesystem;

std::string PieceFontFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path installed = program.parent_path().parent_path() / "share/quarnbib/fonts";
        if (fs::is_directory(installed, error)) return installed.string();
    }
    const fs::path source = QB_PIECE_FONT_DIR;
    if (fs::is_directory(source, error)) return source.string();
    return {};
}

std::vector<std::string> RegisterPieceFonts()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> found;
        const std::string folder = PieceFontFolder();
        if (folder.empty() || !AddFontFolder(folder)) return found;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file(error) && (extension == ".ttf" || extension == ".otf"))
                found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return files;
}
