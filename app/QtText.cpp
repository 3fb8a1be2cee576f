/*
 * Turns bytes into Qt text and file names into bytes.
 */
#include "app/QtText.h"

#include <QFile>
#include <QStringDecoder>

QString Decode(const char* bytes)
{
    // Stateless makes a sequence cut off at the end an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes));
    if (utf8.hasError()) return QString::fromLatin1(bytes);
    return text;
}

String FileNameOf(const QString& fileName)
{
    return String(QFile::encodeName(fileName).constData());
}
