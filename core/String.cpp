#include "core/String.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {
char* Allocate(const char* a, std::size_t la, const char* b, std::size_t lb)
{
    char* text = new char[la + lb + 1];
    if (la) std::memcpy(text, a, la);
    if (lb) std::memcpy(text + la, b, lb);
    text[la + lb] = 0;
    return text;
}
}  // namespace

String::String() : m_text(Allocate("", 0, "", 0)), m_room(1) {}

String::String(const char* text)
{
    const std::size_t length = text ? std::strlen(text) : 0;
    m_text = Allocate(text ? text : "", length, "", 0);
    m_room = length + 1;
}

String::String(char c) : m_text(Allocate(&c, 1, "", 0)), m_room(2) {}

String::String(std::int32_t value)
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
    m_text = Allocate(buffer, static_cast<std::size_t>(n), "", 0);
    m_room = static_cast<std::size_t>(n) + 1;
}

String::String(const String& other)
{
    const std::size_t length = std::strlen(other.m_text);
    m_text = Allocate(other.m_text, length, "", 0);
    m_room = length + 1;
}

String::String(String&& other) noexcept : m_text(other.m_text), m_room(other.m_room)
{
    other.m_text = Allocate("", 0, "", 0);
    other.m_room = 1;
}

String::~String() { delete[] m_text; }

void String::Take(const char* text, std::size_t length)
{
    if (length < m_room && m_room <= ReusedRoom) {
        // text may lie inside the buffer itself (a part of this text).
        std::memmove(m_text, text, length);
        m_text[length] = 0;
        return;
    }
    char* fresh = Allocate(text, length, "", 0);
    delete[] m_text;
    m_text = fresh;
    m_room = length + 1;
}

String& String::operator=(const char* text)
{
    if (text != m_text) Take(text ? text : "", text ? std::strlen(text) : 0);
    return *this;
}

String& String::operator=(const String& other)
{
    if (&other != this) Take(other.m_text, std::strlen(other.m_text));
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    std::swap(m_text, other.m_text);
    std::swap(m_room, other.m_room);
    return *this;
}

String& String::operator+=(const char* text)
{
    if (!text) return *this;
    const std::size_t length = std::strlen(m_text);
    const std::size_t added = std::strlen(text);
    char* fresh = Allocate(m_text, length, text, added);
    delete[] m_text;
    m_text = fresh;
    m_room = length + added + 1;
    return *this;
}

String& String::operator+=(const String& other) { return *this += other.m_text; }

String String::Mid(int start, int end) const
{
    int length = Length();
    if (start < 0) start = 0;
    if (start > length) start = length;
    if (end > length) end = length;
    if (end <= start) return String();
    String result;
    result.Take(m_text + start, static_cast<std::size_t>(end - start));
    return result;
}

int String::Length() const { return static_cast<int>(std::strlen(m_text)); }

String operator+(const String& a, const char* b)
{
    String result(a);
    result += b;
    return result;
}

String operator+(const String& a, const String& b) { return a + b.c_str(); }

bool operator==(const String& a, const char* b) { return std::strcmp(a.c_str(), b ? b : "") == 0; }

bool operator==(const String& a, const String& b) { return std::strcmp(a.c_str(), b.c_str()) == 0; }
