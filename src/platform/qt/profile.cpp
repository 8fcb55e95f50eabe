// The user profile: records of raw bytes by application and key, kept in an
// INI file under $XDG_CONFIG_HOME (default ~/.config).
#include "../pmprf.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <cstring>
#include <sys/stat.h>

namespace {

QString ProfilePath()
{
    // An empty variable counts as unset.
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    QString dir = base.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(base);
    return dir + "/quorvane/profile.ini";
}

// Only a regular file is read: a FIFO would block the reader for good.
bool IsReadableProfile(const QString& path)
{
    // stat() follows symbolic links, so a link to a regular file passes; a missing file fails.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString KeyOf(PCSZ app, PCSZ key)
{
    // QSettings takes the slash as its group separator, so app "A" and key "B" become key B in
    // section [A].
    return QString::fromLatin1(app) + "/" + QString::fromLatin1(key);
}

} // namespace

// On entry *pcb is the buffer's capacity, on success the stored size; on failure it is unchanged.
// A record of 20 bytes with *pcb at 16 returns FALSE and copies nothing.
BOOL PrfQueryProfileData(HINI, PCSZ app, PCSZ key, PVOID buffer, ULONG* pcb)
{
    if (!app || !key || !pcb)
        return FALSE;
    const QString path = ProfilePath();
    if (!IsReadableProfile(path))
        return FALSE;
    QSettings settings(path, QSettings::IniFormat);
    QVariant value = settings.value(KeyOf(app, key));
    if (settings.status() != QSettings::NoError || !value.isValid())
        return FALSE;
    QByteArray data = value.toByteArray();
    if (static_cast<ULONG>(data.size()) > *pcb)
        return FALSE;
    if (buffer)
        std::memcpy(buffer, data.constData(), data.size());
    *pcb = static_cast<ULONG>(data.size());
    return TRUE;
}

// Null data deletes the entry, while non-null data with cb 0 stores an empty record.
BOOL PrfWriteProfileData(HINI, PCSZ app, PCSZ key, const void* data, ULONG cb)
{
    if (!app || !key)
        return FALSE;
    const QString path = ProfilePath();
    struct stat st;
    // Unlike reading, a missing file is accepted here, because the write creates it.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return FALSE;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    if (data)
        settings.setValue(KeyOf(app, key), QByteArray(static_cast<const char*>(data), static_cast<int>(cb)));
    else
        settings.remove(KeyOf(app, key));
    // Writes to disk now, so that the status below covers this write; otherwise it could wait
    // until the destructor, after the result was decided.
    settings.sync();
    return settings.status() == QSettings::NoError ? TRUE : FALSE;
}
