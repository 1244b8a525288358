// Benchmark of the form-file checker against the least work any reader of the
// format must do.
//
//   floor        reading every file and splitting it into tokens
//   check        what --check does: read, parse into objects, walk the captions,
//                analyse, and print the findings (into memory)
//   check/floor  target <= 1.5
//   files/s      files checked a second
//
// Arguments: files or folders (searched for .lfm and .dfm); by default the
// corpus of Lazarus's own forms. Times are the best of several runs.

#include "formfile/commandline.h"
#include "formfile/formfile.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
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

template <class Work> double Best(int runs, Work work)
{
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = qMin(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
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
        std::fprintf(stderr, "no form files found (install Debian's lazarus-src-2.2, or name files)\n");
        return 2;
    }
    qint64 bytes = 0;
    qint64 tokens = 0;
    const int runs = 7;
    const double floor = Best(runs, [&] {
        bytes = tokens = 0;
        for (const QString &path : files) {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = in.readAll();
            bytes += data.size();
            tokens += formfile::Tokenize(data, data.startsWith("\xEF\xBB\xBF") ? 3 : 0).tokens;
        }
    });
    QString out, err;
    const double check = Best(runs, [&] {
        out.clear();
        err.clear();
        QTextStream outStream(&out), errStream(&err);
        commandline::Check(files, true, outStream, errStream);
    });
    std::printf("%lld files, %.1f MB, %lld tokens; %lld lines of findings\n", (long long)files.size(),
                double(bytes) / 1e6, (long long)tokens, (long long)out.count(u'\n'));
    std::printf("floor (read + tokenise)   %8.1f ms\n", floor);
    std::printf("--check --missing         %8.1f ms\n", check);
    std::printf("check / floor             %8.2f   (target <= 1.5)\n", check / floor);
    std::printf("files per second          %8.0f\n", double(files.size()) / (check / 1000));
    return 0;
}
