// Helpers for the form-file tests: files in a private folder, the corpus of
// real form files, and reading a form's captions in one call.
#pragma once

#include "formfile/captions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace formfilesupport {

// Lazarus's own dialogs and examples, from Debian's lazarus-src-2.2.
inline QString CorpusFolder()
{
    return QStringLiteral("/usr/lib/lazarus/2.2.6");
}

// The forms of that package, by its own list of files: other packages put more
// copies of them in the same folder (lcl-units-2.2, lcl-gtk2-2.2).
inline QStringList CorpusFiles()
{
    static const QStringList files = [] {
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg-query"),
                   {QStringLiteral("-L"), QStringLiteral("lazarus-src-2.2")});
        dpkg.waitForFinished(60000);
        QStringList listed;
        for (const QByteArray &line : dpkg.readAllStandardOutput().split('\n')) {
            const QString path = QFile::decodeName(line);
            if (path.startsWith(CorpusFolder() + u'/')
                && (path.endsWith(QLatin1String(".lfm"), Qt::CaseInsensitive)
                    || path.endsWith(QLatin1String(".dfm"), Qt::CaseInsensitive))
                && QFileInfo(path).isFile())
                listed << path;
        }
        listed.sort();
        return listed;
    }();
    return files;
}

#define REQUIRE_CORPUS()                                                                           \
    do {                                                                                           \
        if (formfilesupport::CorpusFiles().isEmpty())                                              \
            QSKIP("the corpus of real form files is missing: install Debian's lazarus-src-2.2 "    \
                  "(./quellmar.sh test does)");                                                    \
    } while (false)

// A folder of files that lives as long as the fixture.
struct Folder
{
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QByteArray Bytes(const QString &name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

inline formfile::FormFile ParseOrFail(const QString &path, const QByteArray &bytes)
{
    auto parsed = formfile::Parse(path, bytes);
    if (auto *error = std::get_if<formfile::FormError>(&parsed))
        qFatal("%s", qPrintable(error->Text()));
    return std::get<formfile::FormFile>(std::move(parsed));
}

// Every entry of a folder, hidden ones too: a file with its permissions and
// bytes, anything else by its kind. What a failed save must leave as it found.
inline QStringList FolderState(const QString &folder)
{
    QStringList state;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QString line = entry.fileName() + u' ';
        if (entry.isSymLink()) {
            line += QLatin1String("link to ") + entry.symLinkTarget();
        } else if (entry.isDir()) {
            line += QLatin1String("folder");
        } else if (!entry.isFile()) {
            line += QLatin1String("special");
        } else {
            QFile file(entry.filePath());
            line += QString::number(int(entry.permissions()), 16) + u' '
                + QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
        }
        state << line;
    }
    return state;
}

// Paths as the system names them.
inline QList<QByteArray> NativePaths(const QStringList &paths)
{
    QList<QByteArray> native;
    for (const QString &path : paths)
        native << QFile::encodeName(path);
    return native;
}

// "type|name|caption" per row.
inline QStringList RowTexts(const std::vector<formfile::CaptionRow> &rows)
{
    QStringList texts;
    for (const formfile::CaptionRow &row : rows)
        texts << row.type + u'|' + row.name + u'|' + row.caption;
    return texts;
}

} // namespace formfilesupport
