// Helpers for the form-file tests: files in a private folder, the corpus of
// real form files, and reading a form's captions in one call.
#pragma once

#include "formfile/captions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace formfilesupport {

// Lazarus's own dialogs and examples, from Debian's lazarus-src-2.2.
inline QString CorpusFolder()
{
    return QStringLiteral("/usr/lib/lazarus/2.2.6");
}

inline QStringList CorpusFiles()
{
    QStringList files;
    QDirIterator it(CorpusFolder(), {QStringLiteral("*.lfm"), QStringLiteral("*.dfm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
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

// "type|name|caption" per row.
inline QStringList RowTexts(const std::vector<formfile::CaptionRow> &rows)
{
    QStringList texts;
    for (const formfile::CaptionRow &row : rows)
        texts << row.type + u'|' + row.name + u'|' + row.caption;
    return texts;
}

} // namespace formfilesupport
