// Benchmark of the form-file checker against the least work any reader of the
// format must do.
//
//   floor        reading every file and splitting it into tokens
//   check        what --check does: read, parse into objects, walk the captions,
//                analyse, and print the findings (into memory); also with
//                --missing, which prints a note for most captions
//   check/floor  target <= 1.5
//   files/s      files checked a second
//
// Arguments: files or folders (searched for .lfm and .dfm); by default the
// corpus of Lazarus's own forms. Times are the best of several runs.

#include "formfile/commandline.h"
#include "formfile/formfile.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <cstdio>

namespace {

QStringList FormFiles(const QStringList &places)
{
    QStringList files;
    for (const QString &place : places) {
        if (QFileInfo(place).isFile()) {
            files << place;
            continue;
        }
        QDirIterator it(place, {QStringLiteral("*.lfm"), QStringLiteral("*.dfm")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

// Milliseconds, the best of `runs`.
double Best(int runs, const std::function<void()> &work)
{
    return benchtiming::BestOf(runs, {}, work) * 1000;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList places = application.arguments().mid(1);
    if (places.isEmpty())
        places << QStringLiteral("/usr/lib/lazarus/2.2.6");
    const QStringList files = FormFiles(places);
    if (files.isEmpty()) {
        std::fprintf(stderr,
                     "no form files found (install Debian's lazarus-src-2.2, or name files)\n");
        return 2;
    }
    qint64 bytes = 0;
    qint64 tokens = 0;
    auto tokenise = [&] {
        bytes = tokens = 0;
        for (const QString &path : files) {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = in.readAll();
            bytes += data.size();
            tokens += formfile::Tokenize(data, data.startsWith("\xEF\xBB\xBF") ? 3 : 0).tokens;
        }
    };
    QList<QByteArray> nativeFiles;
    for (const QString &path : files)
        nativeFiles << QFile::encodeName(path);
    QString out, err;
    auto checkAll = [&](bool missing) {
        out.clear();
        err.clear();
        QTextStream outStream(&out), errStream(&err);
        commandline::Check(nativeFiles, missing, outStream, errStream);
    };
    // Taken in turns, so all see the same machine.
    double floor = 1e300;
    double check = 1e300;
    double checkMissing = 1e300;
    qsizetype findings = 0;
    for (int run = 0; run < 15; ++run) {
        floor = qMin(floor, Best(1, tokenise));
        checkMissing = qMin(checkMissing, Best(1, [&] { checkAll(true); }));
        findings = out.count(u'\n');
        check = qMin(check, Best(1, [&] { checkAll(false); }));
    }
    std::printf("%lld files, %.1f MB, %lld tokens; %lld warnings, %lld lines with --missing\n",
                (long long)files.size(), double(bytes) / 1e6, (long long)tokens,
                (long long)out.count(u'\n'), (long long)findings);
    std::printf("floor (read + tokenise)    %8.1f ms\n", floor);
    std::printf(
        "--check                    %8.1f ms   %5.2f x floor (target <= 1.5)   %6.0f files/s\n",
        check, check / floor, double(files.size()) / (check / 1000));
    std::printf(
        "--check --missing          %8.1f ms   %5.2f x floor                   %6.0f files/s\n",
        checkMissing, checkMissing / floor, double(files.size()) / (checkMissing / 1000));
    return 0;
}
