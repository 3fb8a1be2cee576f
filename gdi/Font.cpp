#include "gdi/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>

namespace {

// One FreeType library for the whole program; created on first use, freed at exit after
// every font that static storage holds (those are created later, so they end earlier).
struct Library {
    FT_Library ft = nullptr;
    bool fcReady = false;
    Library()
    {
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
        fcReady = FcInit() == FcTrue;
    }
    ~Library()
    {
        if (ft) FT_Done_FreeType(ft);
    }
};

Library& Lib()
{
    static Library lib;
    return lib;
}

// Windows-1252 bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr unsigned short Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

unsigned FromCp1252(unsigned char c) { return (c >= 0x80 && c < 0xA0) ? Cp1252High[c - 0x80] : c; }

// The piece letters of the chess fonts and the figurines drawn for them when no such font is
// installed: p o = pawns, n m = knights, b v = bishops, r t = rooks, q w = queens, k l =
// kings, the first of each pair white (an outline), the second black (solid).
unsigned Figurine(unsigned char c)
{
    switch (c) {
    case 'k': return 0x2654;
    case 'q': return 0x2655;
    case 'r': return 0x2656;
    case 'b': return 0x2657;
    case 'n': return 0x2658;
    case 'p': return 0x2659;
    case 'l': return 0x265A;
    case 'w': return 0x265B;
    case 't': return 0x265C;
    case 'v': return 0x265D;
    case 'm': return 0x265E;
    case 'o': return 0x265F;
    default: return 0;
    }
}

bool SameFamily(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;  // first family name of the match
    bool familyMatches = false;
};

// Asks fontconfig for the best font of a family and weight; charset, when not null, asks for
// fonts that cover it.
bool MatchFont(const std::string& family, int weight, FcCharSet* charset, Match& out)
{
    if (!Lib().fcReady) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (charset) FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        out.file = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
        out.familyMatches = false;
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (i == 0) out.family = reinterpret_cast<const char*>(name);
            if (SameFamily(family, reinterpret_cast<const char*>(name))) out.familyMatches = true;
        }
        ok = true;
    }
    FcPatternDestroy(match);
    return ok;
}

// The same, remembering each answer: a piece image creates two fonts every time it is
// rendered, and matching costs far more than opening the file. Fonts installed in the system
// while the program runs are therefore seen only after a restart; a folder the program adds
// itself (AddFontFolder) forgets the answers.
std::map<std::string, std::pair<bool, Match>>& KnownMatches()
{
    static std::map<std::string, std::pair<bool, Match>> known;
    return known;
}

bool FindFont(const std::string& family, int weight, FcCharSet* charset, Match& out)
{
    auto& known = KnownMatches();
    const std::string key = family + '\n' + std::to_string(weight) + (charset ? "+pieces" : "");
    auto found = known.find(key);
    if (found == known.end()) {
        Match match;
        const bool ok = MatchFont(family, weight, charset, match);
        found = known.emplace(key, std::make_pair(ok, match)).first;
    }
    if (found->second.first) out = found->second.second;
    return found->second.first;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig 2.14 drops a block of its own while it parses its configuration files in
// FcInit, once per process; nothing of ours can free it. Every program that links the
// display would otherwise fail its leak check at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
// Keeps that known case out of every program's standard error.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

struct Font::Face {
    FT_Face face = nullptr;
    bool symbolMap = false;  // glyphs reached through the symbol character map
    mutable std::map<unsigned char, GlyphImage> glyphs;
    ~Face()
    {
        if (face) FT_Done_Face(face);
    }
};

Font::Font() = default;
Font::~Font() = default;

bool Font::IsValid() const { return m_face != nullptr; }

void Font::DeleteObject()
{
    m_face.reset();
    m_family.clear();
    m_figurines = false;
    m_mono = false;
    m_ascent = m_descent = m_em = m_aveCharWidth = m_maxCharWidth = 0;
}

bool Font::CreateFontIndirect(const FontDesc& desc)
{
    DeleteObject();
    if (!Lib().ft) return false;
    const std::string name = desc.faceName.substr(0, 31);
    const int weight = desc.weight == 0 ? 400 : std::clamp(desc.weight, 1, 1000);

    Match match;
    if (!FindFont(name, weight, nullptr, match)) return false;
    bool figurines = false;
    if (!match.familyMatches && desc.charSet == SymbolCharSet) {
        // fontconfig's substitute would draw letters where the pieces belong.
        FcCharSet* pieces = FcCharSetCreate();
        for (unsigned cp = 0x2654; cp <= 0x265F; ++cp) FcCharSetAddChar(pieces, cp);
        const bool found = FindFont("DejaVu Sans", weight, pieces, match);
        FcCharSetDestroy(pieces);
        if (!found) return false;
        figurines = true;
    }

    auto face = std::make_unique<Face>();
    if (FT_New_Face(Lib().ft, match.file.c_str(), match.index, &face->face) != 0) {
        face->face = nullptr;
        return false;
    }
    FT_Face f = face->face;
    if (!FT_IS_SCALABLE(f)) return false;
    if (figurines && FT_Get_Char_Index(f, 0x265F) == 0) return false;
    if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0) {
        if (FT_Select_Charmap(f, FT_ENCODING_MS_SYMBOL) != 0) return false;
        face->symbolMap = true;
    }

    // Cell metrics as the platform computes them: from the OS/2 table's Windows ascent and
    // descent, the whole cell being ascent + descent.
    const double upem = f->units_per_EM;
    double winAscent = f->ascender;
    double winDescent = -f->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
        m_aveCharWidth = os2->xAvgCharWidth;
    }
    if (upem <= 0 || winAscent + winDescent <= 0) return false;

    const int height = desc.height == 0 ? 16 : desc.height;
    double ppem;
    if (height > 0) {
        // A positive height is the cell: scale so that ascent + descent = height.
        ppem = height * upem / (winAscent + winDescent);
        m_ascent = static_cast<int>(std::lround(height * winAscent / (winAscent + winDescent)));
        m_descent = height - m_ascent;
    } else {
        ppem = -height;
        m_ascent = static_cast<int>(std::ceil(winAscent * ppem / upem));
        m_descent = static_cast<int>(std::ceil(winDescent * ppem / upem));
    }
    const auto size26 = static_cast<FT_F26Dot6>(std::lround(ppem * 64));
    if (size26 <= 0 || FT_Set_Char_Size(f, 0, size26, 72, 72) != 0) return false;
    m_em = static_cast<int>(std::lround(ppem));
    m_aveCharWidth = static_cast<int>(std::lround(m_aveCharWidth * ppem / upem));
    m_maxCharWidth = static_cast<int>(std::lround(f->max_advance_width * ppem / upem));

    m_family = match.family;
    m_figurines = figurines;
    m_mono = desc.quality == NonAntialiasedQuality;
    m_face = std::move(face);
    return true;
}

unsigned Font::GlyphIndex(unsigned char c) const
{
    FT_Face f = m_face->face;
    if (m_figurines) {
        if (unsigned fig = Figurine(c)) return FT_Get_Char_Index(f, fig);
    }
    if (m_face->symbolMap) {
        if (unsigned i = FT_Get_Char_Index(f, 0xF000u + c)) return i;
        return FT_Get_Char_Index(f, c);
    }
    return FT_Get_Char_Index(f, FromCp1252(c));
}

const GlyphImage* Font::Glyph(unsigned char c) const
{
    if (!m_face) return nullptr;
    auto found = m_face->glyphs.find(c);
    if (found != m_face->glyphs.end()) return &found->second;

    GlyphImage& g = m_face->glyphs[c];
    FT_Face f = m_face->face;
    const FT_Int32 load = m_mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    if (FT_Load_Glyph(f, GlyphIndex(c), load) != 0) return &g;
    g.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
    if (FT_Render_Glyph(f->glyph, m_mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return &g;
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (int row = 0; row < g.height; ++row) {
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
        for (int col = 0; col < g.width; ++col) {
            unsigned char v;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                v = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            else
                v = src[col];
            g.coverage[static_cast<std::size_t>(row) * g.width + col] = v;
        }
    }
    return &g;
}

int Font::Advance(unsigned char c) const
{
    const GlyphImage* g = Glyph(c);
    return g ? g->advance : 0;
}

bool AddFontFolder(const std::string& folder)
{
    std::error_code error;
    // fontconfig accepts a folder that does not exist, and then finds nothing in it.
    if (!Lib().fcReady || !std::filesystem::is_directory(folder, error)) return false;
    if (FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str())) != FcTrue)
        return false;
    KnownMatches().clear();
    return true;
}

const Font* DefaultGuiFont()
{
    static const Font* font = [] {
        Lib();  // the library must outlive this font, so it is made first
        static Font f;
        FontDesc desc;
        desc.height = 16;
        desc.faceName = "DejaVu Sans";
        (void)f.CreateFontIndirect(desc);  // an empty font simply draws no text
        return &f;
    }();
    return font;
}
