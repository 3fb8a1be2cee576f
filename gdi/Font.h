#pragma once

#include <memory>
#include <string>
#include <vector>

// Font description, after the platform's logical font: only the fields the display uses.
//
// height > 0 is the cell height (ascent + descent in pixels), height < 0 the em height,
// 0 a default cell of 16 pixels. weight runs from 100 (thin) to 900 (black), 0 means 400.
// The face name holds at most 31 characters; longer names are cut there, as the platform's
// 32-byte field cuts them.
struct FontDesc {
    int height = 0;
    int weight = 0;
    int charSet = 0;
    int outPrecision = 0;
    int quality = 0;
    std::string faceName;
};

enum FontCharSet { AnsiCharSet = 0, DefaultCharSet = 1, SymbolCharSet = 2 };
enum FontPrecision { OutDefaultPrecision = 0, OutTrueTypeOnlyPrecision = 7 };
enum FontQuality {
    DefaultQuality = 0,
    NonAntialiasedQuality = 3,
    AntialiasedQuality = 4,
};

// One glyph rendered for drawing: coverage 0..255 per pixel, placed relative to the pen
// position on the baseline.
struct GlyphImage {
    int width = 0;
    int height = 0;
    int left = 0;     // from the pen position to the first column
    int top = 0;      // from the baseline up to the first row
    int advance = 0;  // pen advance in whole pixels
    std::vector<unsigned char> coverage;  // width x height, row by row
};

// A font found by face name through fontconfig and rendered through FreeType, either
// monochrome (NonAntialiasedQuality) or antialiased (any other quality).
//
// A symbol font whose face is not installed would be replaced by fontconfig with a font that
// draws letters. The piece fonts of the board are symbol fonts whose letters p o n m b v r t q
// w k l are the pieces, so in that case the font draws those letters as the Unicode chess
// figurines (white pawn, black pawn, white knight, ...) from a font that has them (DejaVu
// Sans). A face counts as installed when the family fontconfig matched is the one asked for.
class Font {
public:
    Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // Returns false when no font could be found or opened; the font is then empty and draws
    // nothing.
    [[nodiscard]] bool CreateFontIndirect(const FontDesc& desc);
    void DeleteObject();
    bool IsValid() const;

    // The family that draws the glyphs, and whether the figurine replacement is in use.
    const std::string& FamilyName() const { return m_family; }
    bool UsesFigurines() const { return m_figurines; }
    bool IsMonochrome() const { return m_mono; }

    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    int EmHeight() const { return m_em; }
    int AveCharWidth() const { return m_aveCharWidth; }
    int MaxCharWidth() const { return m_maxCharWidth; }

    // The glyph for one Windows-1252 byte, rendered once and kept; null when the font is
    // empty. A character the font lacks gives its missing-glyph image.
    const GlyphImage* Glyph(unsigned char c) const;
    int Advance(unsigned char c) const;

private:
    unsigned GlyphIndex(unsigned char c) const;

    struct Face;
    std::unique_ptr<Face> m_face;
    std::string m_family;
    bool m_figurines = false;
    bool m_mono = false;
    int m_ascent = 0;
    int m_descent = 0;
    int m_em = 0;
    int m_aveCharWidth = 0;
    int m_maxCharWidth = 0;
};

// The font a new drawing context starts with: DejaVu Sans with a 16-pixel cell, antialiased.
const Font* DefaultGuiFont();

// Makes the fonts of folder (and its subfolders) known to this program's font lookup, beside
// the fonts installed in the system. Returns false when fontconfig refused the folder (it does
// not exist, or fontconfig could not start).
[[nodiscard]] bool AddFontFolder(const std::string& folder);
