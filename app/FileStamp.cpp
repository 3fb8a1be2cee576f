/*
 * Fills a FileStamp from one stat call; a failed call gives the default stamp, so two missing
 * files compare equal.
 */
#include "app/FileStamp.h"

#include <sys/stat.h>

#include <QFile>

FileStamp FileStamp::Of(const QString& path)
{
    return Of(QFile::encodeName(path));
}

FileStamp FileStamp::Of(const QByteArray& name)
{
    FileStamp stamp;
    struct stat st;
    if (::stat(name.constData(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNanoseconds =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}
