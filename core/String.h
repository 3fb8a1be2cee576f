#pragma once

#include <cstddef>
#include <cstdint>

// The system's own text value: one owned, zero-terminated byte buffer of exactly
// length + 1 bytes. Every copy, assignment and concatenation allocates a fresh buffer;
// no capacity is kept, so callers append only short pieces.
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

private:
    void Take(const char* text, std::size_t length);
    char* m_text;
};

String operator+(const String& a, const char* b);
String operator+(const String& a, const String& b);
bool operator==(const String& a, const char* b);
bool operator==(const String& a, const String& b);
