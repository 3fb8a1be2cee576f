#pragma once

#include <cstddef>
#include <cstdint>

// The system's own text value: one owned, zero-terminated byte buffer. Every copy and
// concatenation allocates a fresh buffer of exactly length + 1 bytes; no capacity is kept
// for growing, so callers append only short pieces. Assignment writes into the buffer it
// has when the text fits there and the buffer is small (at most ReusedRoom bytes): a field
// assigned again and again, as the parser's tags are for every game, then costs no
// allocation, and no large buffer is kept for a short text.
class String {
public:
    String();
    String(const char* text);  // NOLINT: implicit on purpose, texts pass as literals
    explicit String(char c);
    explicit String(std::int32_t value);  // decimal, as "%ld"
    String(const String& other);
    String(String&& other) noexcept;
    virtual ~String();

    String& operator=(const char* text);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    String& operator+=(const char* text);
    String& operator+=(const String& other);

    // Characters from index start up to, not including, end. end < start gives the empty
    // text; a text that ends before end ends the result. Requires 0 <= start <= Length().
    [[nodiscard]] String Mid(int start, int end) const;

    const char* c_str() const { return m_text; }
    operator const char*() const { return m_text; }  // NOLINT
    int Length() const;
    bool IsEmpty() const { return m_text[0] == 0; }

    static constexpr std::size_t ReusedRoom = 256;

private:
    void Take(const char* text, std::size_t length);
    char* m_text;
    std::size_t m_room; // bytes of the buffer m_text points to
};

String operator+(const String& a, const char* b);
String operator+(const String& a, const String& b);
bool operator==(const String& a, const char* b);
bool operator==(const String& a, const String& b);
