#include "core/FileFailure.h"

#include <cerrno>
#include <cstring>

String FileFailure(const char* lead, const String& fileName)
{
    const int error = errno;
    String sentence = String(lead) + fileName;
    if (error != 0) sentence = sentence + ": " + std::strerror(error);
    return sentence;
}
