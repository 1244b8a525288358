// Benchmark of the form-file modes against the least work any reader of the
// format must do.
//
//   floor          reading every file as the command line reads it (into a
//                  buffer of its size) and splitting it into tokens; its peak
//                  heap is the file's bytes
//   check          what --check does: read, parse into objects, walk the captions,
//                  analyse, and print the findings (through a QTextStream to a
//                  device that counts the lines and keeps nothing, as standard
//                  output keeps nothing of them in the process); also with
//                  --missing, which prints a note for most captions
//   autoassign     what --autoassign does: all of the above, then the rewrite, its
//                  proof, and the save (on a fresh copy each run)
//   saving alone   writing the files --autoassign changed as safely as it must
//                  (new file, flush to disk, rename, flush the folder)
//   x floor        time against the floor: --check's is reading and tokenising,
//                  --autoassign's that and saving alone; targets <= 1.5 (check),
//                  <= 2.5 (autoassign)
//   peak           the most heap in use at once during the command, against the
//                  file's size (the largest file's, for a set of files: they are
//                  read one at a time), counted in a run of its own, so that the
//                  counting is no part of any time; targets < 1.5 (check), < 3
//                  (autoassign)
//
// Each figure over its target is marked "*".
//
// Sets: the corpus of Lazarus's own forms (or the files and folders named), a
// generated file of 1,000,000 labels and a generated mixed file of 100,000
// captions (labels, check boxes, group boxes, a page control with sheets, a
// main menu and popup menus). --corpus-only and --generated-only choose. Times are the best of
// several runs, taken in turns with the floor. Each run is a process of its
// own, as each command is: it starts with the allocator as a new process has
// it, pays for the memory it uses and for giving it back, and finds no pages
// or code that another run touched. (Runs in one process differ from that by
// up to a fifth: glibc places large blocks on the heap or in mappings of their
// own depending on what was freed before.)

#include "formfile/commandline.h"
#include "formfile/formfile.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <cstdarg>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

// Every allocation is counted, to find the most heap in use at once. Qt's
// containers allocate with malloc, the standard library's through it.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

namespace {

std::atomic<long long> heapInUse {0};
std::atomic<long long> heapPeak {0};
// Off in a process that runs for its time: the counting, some 3 % of a
// command's time, is then no part of it.
bool counting = true;

void Count(long long change)
{
    if (!counting)
        return;
    const long long now = heapInUse.fetch_add(change, std::memory_order_relaxed) + change;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

void *Counted(void *pointer)
{
    if (pointer && counting)
        Count((long long)malloc_usable_size(pointer));
    return pointer;
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    return Counted(__libc_malloc(size));
}
void *calloc(size_t count, size_t size)
{
    return Counted(__libc_calloc(count, size));
}
void *realloc(void *pointer, size_t size)
{
    if (!counting)
        return __libc_realloc(pointer, size);
    const long long before = pointer ? (long long)malloc_usable_size(pointer) : 0;
    void *moved = __libc_realloc(pointer, size);
    if (moved)
        Count((long long)malloc_usable_size(moved) - before);
    else if (size == 0)
        Count(-before);
    return moved;
}
void free(void *pointer)
{
    if (pointer && counting)
        Count(-(long long)malloc_usable_size(pointer));
    __libc_free(pointer);
}
void *memalign(size_t alignment, size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *pointer = Counted(__libc_memalign(alignment, size));
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}

// A large table of the reader has pages of its own (anonymous mappings) rather
// than heap: they count as heap too, from mmap to munmap. glibc's malloc maps
// its own large blocks without these, so nothing is counted twice.
namespace {

struct Mapping
{
    void *at;
    size_t length;
};
std::mutex mappingsLock;
Mapping mappings[1024]; // the anonymous mappings made and not yet unmapped
size_t mappingCount = 0;

size_t PageRounded(size_t length)
{
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return (length + page - 1) / page * page;
}

// The mapping at `at` is now `length` long at `to` (0 for unmapped).
void Remapped(void *at, void *to, size_t length)
{
    if (!counting)
        return;
    const std::lock_guard<std::mutex> guard(mappingsLock);
    for (size_t i = 0; i < mappingCount; ++i) {
        if (mappings[i].at != at)
            continue;
        Count((long long)length - (long long)mappings[i].length);
        if (length == 0)
            mappings[i] = mappings[--mappingCount];
        else
            mappings[i] = {to, length};
        return;
    }
}

} // namespace

extern "C" {
void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    void *at = reinterpret_cast<void *>(
        ::syscall(SYS_mmap, address, length, protection, flags, fd, offset));
    if (at != MAP_FAILED && (flags & MAP_ANONYMOUS) != 0 && counting) {
        const std::lock_guard<std::mutex> guard(mappingsLock);
        if (mappingCount < std::size(mappings)) {
            mappings[mappingCount++] = {at, PageRounded(length)};
            Count((long long)PageRounded(length));
        }
    }
    return at;
}
void *mremap(void *old, size_t oldLength, size_t length, int flags, ...)
{
    void *fixed = nullptr;
    if ((flags & MREMAP_FIXED) != 0) {
        va_list rest;
        va_start(rest, flags);
        fixed = va_arg(rest, void *);
        va_end(rest);
    }
    void *at
        = reinterpret_cast<void *>(::syscall(SYS_mremap, old, oldLength, length, flags, fixed));
    if (at != MAP_FAILED)
        Remapped(old, at, PageRounded(length));
    return at;
}
int munmap(void *at, size_t length)
{
    const int result = int(::syscall(SYS_munmap, at, length));
    if (result == 0)
        Remapped(at, nullptr, 0);
    return result;
}
}
constexpr bool HeapCounted = true;
#else
namespace {
std::atomic<long long> heapInUse {0};
std::atomic<long long> heapPeak {0};
bool counting = false;
} // namespace
constexpr bool HeapCounted = false;
#endif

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

// Seconds of one run, the most heap it had in use at once beyond what was in
// use when it started, and the pages it touched first (minor page faults).
struct Run
{
    double seconds = 0;
    long long peak = 0;
    long long faults = 0;
};

long long MinorFaults()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

Run Measure(const std::function<void()> &work)
{
    // What the process's start freed is handed back first, so that the run
    // pays for the pages it uses, as the command's own process does.
    malloc_trim(0);
    const long long start = heapInUse.load();
    heapPeak.store(start);
    Run run;
    const long long faults = MinorFaults();
    run.seconds = benchtiming::BestOf(1, {}, work);
    run.faults = MinorFaults() - faults;
    run.peak = heapPeak.load() - start;
    return run;
}

void Keep(Run &best, const Run &run)
{
    best.seconds = std::min(best.seconds, run.seconds);
    best.peak = std::max(best.peak, run.peak);
    best.faults = std::max(best.faults, run.faults);
}

QByteArray Number(long long n)
{
    return QByteArray::number(n);
}

// A form of `count` labels, as the form designer writes them.
QByteArray LabelForm(int count)
{
    QByteArray text;
    text.reserve(qsizetype(count) * 128 + 256);
    text += "object Form1: TForm1\n  Left = 300\n  Height = 600\n  Top = 200\n  Width = 800\n"
            "  Caption = 'Form1'\n  ClientHeight = 600\n  ClientWidth = 800\n";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = Number(i);
        text += "  object Label" + n + ": TLabel\n    Left = " + Number(8 + 120 * (i % 6))
            + "\n    Height = 15\n    Top = " + Number(8 + 20 * (i / 6))
            + "\n    Width = " + Number(40 + i % 50) + "\n    Caption = 'Label" + n + "'\n  end\n";
    }
    text += "end\n";
    return text;
}

// A form of 100,000 captions of mixed kinds: a main menu of 20 items of 39
// items each (800 captions), two popup menus of 10 items of 4 each (100), then
// a page control of 100 sheets, each with 9 captioned group boxes of 109 labels
// and check boxes (99,100 captions).
QByteArray MixedForm()
{
    QByteArray text;
    text.reserve(20'000'000);
    text += "object MainForm: TMainForm\n  Left = 300\n  Height = 700\n  Top = 200\n"
            "  Width = 900\n  Caption = 'Main form'\n  ClientHeight = 700\n"
            "  ClientWidth = 900\n  Menu = MainMenu1\n";
    int item = 0;
    auto menu = [&](const QByteArray &header, int tops, int subs) {
        text += header;
        for (int top = 1; top <= tops; ++top) {
            const QByteArray t = Number(++item);
            text += "    object MenuItem" + t + ": TMenuItem\n      Caption = '"
                + (top % 3 ? "&" : "") + "Menu " + t + "'\n";
            for (int sub = 1; sub <= subs; ++sub) {
                const QByteArray s = Number(++item);
                text += "      object MenuItem" + s + ": TMenuItem\n        Caption = 'Command " + s
                    + "...'\n" + (sub % 4 == 0 ? "        ShortCut = 16467\n" : "")
                    + "        OnClick = MenuItem" + s + "Click\n      end\n";
            }
            text += "    end\n";
        }
        text += "  end\n";
    };
    menu("  object MainMenu1: TMainMenu\n    Left = 8\n    Top = 8\n", 20, 39);
    menu("  object PopupMenu1: TPopupMenu\n    Left = 40\n    Top = 8\n", 10, 4);
    menu("  object PopupMenu2: TPopupMenu\n    Left = 72\n    Top = 8\n", 10, 4);
    text += "  object PageControl1: TPageControl\n    Left = 0\n    Height = 700\n    Top = 0\n"
            "    Width = 900\n    ActivePage = TabSheet1\n    Align = alClient\n"
            "    TabIndex = 0\n    TabOrder = 0\n";
    int control = 0;
    for (int sheet = 1; sheet <= 100; ++sheet) {
        const QByteArray s = Number(sheet);
        text += "    object TabSheet" + s + ": TTabSheet\n      Caption = 'Page &" + s
            + "'\n      ClientHeight = 670\n      ClientWidth = 892\n";
        for (int group = 1; group <= 9; ++group) {
            const QByteArray g = Number((sheet - 1) * 9 + group);
            text += "      object GroupBox" + g
                + ": TGroupBox\n        Left = 8\n        Height = "
                  "70\n        Top = "
                + Number(8 + 74 * (group - 1)) + "\n        Width = 876\n        Caption = 'Group "
                + g + "'\n        ClientHeight = 50\n        ClientWidth = 872\n        TabOrder = "
                + Number(group - 1) + "\n";
            for (int i = 0; i < 109; ++i) {
                const QByteArray n = Number(++control);
                const QByteArray left = Number(8 + 80 * (i % 10));
                const QByteArray top = Number(4 + 20 * (i / 10));
                if (i % 2 == 0) {
                    text += "        object Label" + n + ": TLabel\n          Left = " + left
                        + "\n          Height = 15\n          Top = " + top
                        + "\n          Width = 60\n          Caption = '" + (i % 6 == 0 ? "&" : "")
                        + "Label " + n + "'\n        end\n";
                } else {
                    text += "        object CheckBox" + n + ": TCheckBox\n          Left = " + left
                        + "\n          Height = 19\n          Top = " + top
                        + "\n          Width = 70\n          Caption = 'Option " + n + "'\n"
                        + (i % 5 == 0 ? "          Checked = True\n          State = cbChecked\n"
                                      : "")
                        + "          TabOrder = " + Number(i) + "\n        end\n";
                }
            }
            text += "      end\n";
        }
        text += "    end\n";
    }
    text += "  end\nend\n";
    return text;
}

// Where a command's output goes, as standard output takes it in a real run:
// written through a QTextStream to a device, which here counts the lines and
// keeps only the first.
class LineCounter : public QIODevice
{
public:
    LineCounter() { open(QIODevice::WriteOnly); }
    void Reset()
    {
        lines = 0;
        first.clear();
    }
    qint64 lines = 0;
    QByteArray first;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const char *end = data + size;
        if (lines == 0)
            first.append(data, qsizetype(std::find(data, end, '\n') - data));
        lines += std::count(data, end, '\n');
        return size;
    }
};

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

struct Set
{
    const char *name;
    QStringList files; // as checked
    QStringList originals; // the files the autoassign copies are made from
    qint64 bytes = 0;
    qint64 largest = 0;
    int runs = 3;
};

QString Mark(double value, double target, bool below)
{
    const bool over = below ? value >= target : value > target;
    return over ? QStringLiteral("*") : QStringLiteral(" ");
}

// What one run of a kind gives besides its figures: the tokens the floor
// counted, and the lines the command wrote (the first of standard error kept).
struct Output
{
    long long tokens = 0;
    long long lines = 0;
    long long errorLines = 0;
    QByteArray firstError;
};

// The runs a process makes when started with --run: one run of a kind over
// the files named, with its figures and output written to standard output.
int RunOne(const QString &kind, const QStringList &files)
{
    QList<QByteArray> nativeFiles;
    for (const QString &path : files)
        nativeFiles << QFile::encodeName(path);
    Output output;
    LineCounter out, err;
    std::function<void()> work;
    if (kind == QLatin1String("floor")) {
        work = [&] {
            for (const QByteArray &path : nativeFiles) {
                QByteArray data;
                struct stat status;
                if (formfile::ReadRegularFile(path, data, status))
                    continue;
                output.tokens
                    += formfile::Tokenize(data, data.startsWith("\xEF\xBB\xBF") ? 3 : 0).tokens;
            }
        };
    } else if (kind == QLatin1String("check") || kind == QLatin1String("missing")) {
        work = [&] {
            QTextStream outStream(&out), errStream(&err);
            commandline::Check(nativeFiles, kind == QLatin1String("missing"), outStream, errStream);
        };
    } else if (kind == QLatin1String("assign")) {
        work = [&] {
            QTextStream outStream(&out), errStream(&err);
            commandline::Autoassign(nativeFiles, outStream, errStream);
        };
    } else {
        std::fprintf(stderr, "no such run: %s\n", qPrintable(kind));
        return 2;
    }
    const Run run = Measure(work);
    std::printf("%.9f %lld %lld %lld %lld %lld\n%s\n", run.seconds, run.peak, run.faults,
                output.tokens, (long long)out.lines, (long long)err.lines, err.first.constData());
    return 0;
}

// One run of a kind, in a new process of this program: timed, or with its
// heap counted.
enum class For { Time, Peak };
Run Apart(const char *kind, const QStringList &files, Output &output, For what = For::Time)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QCoreApplication::applicationFilePath(),
        QStringList {what == For::Time ? QStringLiteral("--run") : QStringLiteral("--count"),
                     QLatin1String(kind)}
            + files);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("the %s run failed", kind);
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    const QList<QByteArray> figures = lines.value(0).split(' ');
    if (figures.size() != 6)
        qFatal("the %s run wrote no figures", kind);
    Run run;
    run.seconds = figures[0].toDouble();
    run.peak = figures[1].toLongLong();
    run.faults = figures[2].toLongLong();
    output.tokens = figures[3].toLongLong();
    output.lines = figures[4].toLongLong();
    output.errorLines = figures[5].toLongLong();
    output.firstError = lines.value(1);
    return run;
}

void Benchmark(Set &set, const QString &scratch)
{
    // Autoassign changes its files, so each run gets fresh copies.
    QStringList copies;
    for (qsizetype i = 0; i < set.originals.size(); ++i)
        copies << QStringLiteral("%1/%2-%3")
                      .arg(scratch)
                      .arg(i)
                      .arg(QFileInfo(set.originals[i]).fileName());
    auto copyAll = [&] {
        for (qsizetype i = 0; i < set.originals.size(); ++i) {
            QFile in(set.originals[i]);
            if (!in.open(QIODevice::ReadOnly) || !WriteFile(copies[i], in.readAll()))
                qFatal("cannot copy %s", qPrintable(set.originals[i]));
        }
    };

    Run floor {1e300, 0, 0}, check {1e300, 0, 0}, missing {1e300, 0, 0}, assign {1e300, 0, 0};
    Output tokenised, checked, noted, assigned;
    for (int run = 0; run < set.runs; ++run) {
        Keep(floor, Apart("floor", set.files, tokenised));
        Keep(missing, Apart("missing", set.files, noted));
        Keep(check, Apart("check", set.files, checked));
        copyAll();
        Keep(assign, Apart("assign", copies, assigned));
    }
    // The peaks from a run of each with its heap counted.
    if (HeapCounted) {
        Output ignored;
        floor.peak = Apart("floor", set.files, ignored, For::Peak).peak;
        missing.peak = Apart("missing", set.files, ignored, For::Peak).peak;
        check.peak = Apart("check", set.files, ignored, For::Peak).peak;
        copyAll();
        assign.peak = Apart("assign", copies, ignored, For::Peak).peak;
    }
    // What saving the files that --autoassign changed costs at the least, safely:
    // each file's new bytes written to a new file, flushed to the disk, renamed
    // over the old one, and the folder flushed. Not part of any target; it
    // tells how much of --autoassign is the disk's.
    std::vector<std::pair<QByteArray, QByteArray>> changed; // path, new bytes
    for (qsizetype i = 0; i < copies.size(); ++i) {
        QFile original(set.originals[i]), copy(copies[i]);
        if (!original.open(QIODevice::ReadOnly) || !copy.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = copy.readAll();
        if (bytes != original.readAll())
            changed.emplace_back(QFile::encodeName(copies[i]), std::move(bytes));
    }
    auto saveAll = [&] {
        for (const auto &[path, bytes] : changed) {
            const QByteArray temporary = path + ".new";
            const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()
                || ::fsync(fd) != 0 || ::close(fd) != 0
                || ::rename(temporary.constData(), path.constData()) != 0)
                qFatal("cannot save %s", path.constData());
            const int folder = ::open(QFile::encodeName(scratch).constData(), O_RDONLY);
            ::fsync(folder);
            ::close(folder);
        }
    };
    Run save {1e300, 0, 0};
    for (int run = 0; run < set.runs; ++run)
        Keep(save, Measure(saveAll));
    for (const QString &copy : copies)
        QFile::remove(copy);

    const double size = double(set.largest);
    std::printf("\n%s: %lld files, %.1f MB (largest %.1f MB), %lld tokens; %lld warnings, "
                "%lld lines with --missing, %lld captions changed by --autoassign%s\n",
                set.name, (long long)set.files.size(), double(set.bytes) / 1e6,
                double(set.largest) / 1e6, tokenised.tokens, checked.lines, noted.lines,
                assigned.lines, assigned.errorLines == 0 ? "" : " (with errors)");
    if (assigned.errorLines > 0)
        std::printf("  first --autoassign error: %s\n", assigned.firstError.constData());
    auto row = [&](const char *what, const Run &r, double base, double timeTarget,
                   double peakTarget) {
        const double ratio = r.seconds / base;
        const double peak = double(r.peak) / size;
        std::printf("  %-24s %9.1f ms  %5.2f x floor%s", what, r.seconds * 1000, ratio,
                    qPrintable(timeTarget > 0 ? Mark(ratio, timeTarget, false) : QString(" ")));
        if (timeTarget > 0)
            std::printf(" (<= %.1f)", timeTarget);
        else
            std::printf("         ");
        if (HeapCounted) {
            std::printf("   peak %8.1f MB  %5.2f x size%s", double(r.peak) / 1e6, peak,
                        qPrintable(peakTarget > 0 ? Mark(peak, peakTarget, true) : QString(" ")));
            std::printf(peakTarget > 0 ? " (< %.1f)" : "        ", peakTarget);
        }
        std::printf("   %8lld faults\n", r.faults);
    };
    row("floor (read+tokenise)", floor, floor.seconds, 0, 0);
    row("--check", check, floor.seconds, 1.5, 1.5);
    row("--check --missing", missing, floor.seconds, 0, 0);
    std::printf("  %-24s %9.1f ms  (%lld files)\n", "saving alone", save.seconds * 1000,
                (long long)changed.size());
    // --autoassign against its own floor: the reading floor and the saving.
    row("--autoassign", assign, floor.seconds + save.seconds, 2.5, 3.0);
    std::fflush(stdout);
}

void Describe(Set &set)
{
    for (const QString &path : set.files) {
        const qint64 size = QFileInfo(path).size();
        set.bytes += size;
        set.largest = std::max(set.largest, size);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 3
        && (arguments[1] == QLatin1String("--run") || arguments[1] == QLatin1String("--count"))) {
        counting = arguments[1] == QLatin1String("--count");
        return RunOne(arguments[2], arguments.mid(3));
    }
    QStringList places;
    bool corpus = true;
    bool generated = true;
    for (const QString &argument : application.arguments().mid(1)) {
        if (argument == QLatin1String("--corpus-only"))
            generated = false;
        else if (argument == QLatin1String("--generated-only"))
            corpus = false;
        else
            places << argument;
    }
    if (places.isEmpty())
        places << QStringLiteral("/usr/lib/lazarus/2.2.6");
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 2;
    }
    std::printf("Release build; heap %s\n",
                HeapCounted ? "counted at every allocation" : "not counted (sanitizer build)");
    if (corpus) {
        Set set {"corpus", FormFiles(places), {}, 0, 0, 15};
        if (set.files.isEmpty()) {
            std::fprintf(stderr,
                         "no form files found (install Debian's lazarus-src-2.2, or name files)\n");
            return 2;
        }
        set.originals = set.files;
        Describe(set);
        Benchmark(set, scratch.path());
    }
    if (generated) {
        const QString labels = scratch.filePath(QStringLiteral("labels.lfm"));
        const QString mixed = scratch.filePath(QStringLiteral("mixed.lfm"));
        if (!WriteFile(labels, LabelForm(1'000'000)) || !WriteFile(mixed, MixedForm())) {
            std::fprintf(stderr, "cannot write the generated files\n");
            return 2;
        }
        Set big {"1,000,000 labels", {labels}, {labels}, 0, 0, 3};
        Describe(big);
        Benchmark(big, scratch.path());
        Set many {"100,000 mixed captions", {mixed}, {mixed}, 0, 0, 7};
        Describe(many);
        Benchmark(many, scratch.path());
    }
    return 0;
}
