// Benchmark of the caption optimizer against the least work its job needs.
//
//   floor      reading every caption and name from the controls and measuring each
//              distinct cell text of the table (row number, name, caption) once
//              with a fresh QFontMetrics in the dialog's font: the work any
//              collecting scan must do
//   scan       a fresh dialog: ScanForm(false) + grid Sync + one processEvents
//   scan/floor target <= 1.3 at every size, not growing with the size
//   light      Refresh with nothing changed, No shortcut on one row and a
//              cancelled Edit on the shown dialog, each against the whole floor
//              (target <= 5 %)
//   heavy      Clear all, Autoassign and the write-back ScanForm(true), each
//              against measuring once the captions it changes or writes
//              (target <= 1.5x)
//   memory     VmRSS growth from before the dialog exists to after its scan, per
//              caption row; the target form's own widgets are not counted
//              (target <= 1 KiB)
//   start-up   process start to first painted frame of the demo form, against a
//              bare window of the same size, median of alternating runs
//              (target <= 1.2)
//
// Every command is followed by the grid's Sync and one processEvents, so deferred
// work is counted. Times are the best of several runs (the counts are printed);
// heavy commands start each run from a fresh dialog and a freshly scanned table.
//
// Run with QT_QPA_PLATFORM=offscreen. Arguments: sizes to run instead of the
// default three, --no-startup to skip the start-up figure. With
// --startup-child=quellmar|bare|label the program is one start-up child and
// exits on its first painted frame.

#include "bench_lists.h"
#include "glyphs.h"
#include "shortcut.h"
#include "testform.h"
#include "vcl/controls.h"
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "vcl/notebooks.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vcl;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the measured widths alive so the compiler cannot drop the floor loops.
volatile long long sink = 0;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of `runs`; `prepare` runs untimed before each timed `work`.
double BestOf(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        work();
        best = std::min(best, SecondsSince(start));
    }
    return best;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The dialog's pending grid updates and whatever else waits in the event loop.
void Settle(Ttshortcut &dialog)
{
    dialog.textfeld->Sync();
    QCoreApplication::processEvents();
}

// ---- The target form

// Captions all carry their "&" on the same letter: Qt keeps mnemonic shortcuts in
// one key-sorted list, and a single key keeps building 100,000 of them linear.
QString BuiltCaption(int i)
{
    return (i % 10 == 0 ? QStringLiteral("Caption ") : QStringLiteral("&Caption ")) + QString::number(i);
}

struct TargetForm {
    std::unique_ptr<TForm> form;
    std::vector<TControl *> controls; // every captioned control, in creation order
};

// Containers: the form itself, then a notebook's four pages and a group box on the
// form, each of these five holding three group boxes of three more: 66 in all,
// four levels deep. The controls are spread evenly over every one of them.
std::vector<QWidget *> BuildContainers(TForm *form)
{
    std::vector<QWidget *> tops{form};
    auto *notebook = new TNotebook(form);
    notebook->SetName(QStringLiteral("Notebook"));
    notebook->SetBounds(0, 0, 600, 400);
    for (int p = 0; p < 4; ++p) {
        notebook->Pages().Add(QStringLiteral("Page %1").arg(p + 1));
        tops.push_back(notebook->Page(p));
    }
    int boxNumber = 0;
    auto makeBox = [&](QWidget *parent) {
        auto *box = new TGroupBox(parent);
        box->SetName(QStringLiteral("GroupBox%1").arg(++boxNumber));
        box->SetBounds(4, 4, 580, 380);
        return box;
    };
    tops.push_back(makeBox(form));

    std::vector<QWidget *> all = tops;
    for (QWidget *top : std::vector<QWidget *>(tops.begin() + 1, tops.end())) {
        for (int a = 0; a < 3; ++a) {
            TGroupBox *middle = makeBox(top);
            all.push_back(middle);
            for (int b = 0; b < 3; ++b)
                all.push_back(makeBox(middle));
        }
    }
    return all;
}

TControl *MakeControl(QWidget *parent, int i)
{
    static const char *const prefixes[] = {"Label", "CheckBox", "RadioButton", "Button"};
    TControl *control = nullptr;
    switch (i % 4) {
    case 0: control = new TLabel(parent); break;
    case 1: control = new TCheckBox(parent); break;
    case 2: control = new TRadioButton(parent); break;
    default: control = new TButton(parent); break;
    }
    control->SetName(QString::fromLatin1(prefixes[i % 4]) + QString::number(i));
    control->SetBounds(8, 16 + (i % 16) * 22, 160, 20);
    control->SetCaption(BuiltCaption(i));
    return control;
}

TargetForm BuildTargetForm(int n)
{
    TargetForm target;
    target.form = std::make_unique<TForm>();
    target.form->SetName(QStringLiteral("Target"));
    const std::vector<QWidget *> containers = BuildContainers(target.form.get());
    target.controls.reserve(n);
    for (int i = 0; i < n; ++i)
        target.controls.push_back(MakeControl(containers[size_t(i) * containers.size() / n], i));
    return target;
}

// Puts back the captions the form was built with, after a write-back changed them.
void RestoreCaptions(TargetForm &target)
{
    for (size_t i = 0; i < target.controls.size(); ++i)
        target.controls[i]->SetCaption(BuiltCaption(int(i)));
}

// ---- Floors

// What any collecting scan must do: read each caption and name, and measure the
// row number, name and caption of every row once.
void FloorScan(const std::vector<TControl *> &controls, const QFont &font)
{
    const QFontMetrics metrics(font);
    long long total = 0;
    qint32 row = 1;
    for (const TControl *control : controls) {
        total += metrics.horizontalAdvance(QString::number(row++));
        total += metrics.horizontalAdvance(control->Name());
        total += metrics.horizontalAdvance(control->Caption());
    }
    sink = sink + total;
}

// Measuring each of the given texts once.
void FloorTexts(const std::vector<QString> &texts, const QFont &font)
{
    const QFontMetrics metrics(font);
    long long total = 0;
    for (const QString &text : texts)
        total += metrics.horizontalAdvance(text);
    sink = sink + total;
}

// ---- The dialog

constexpr qint32 CaptionColumn = 4;

std::vector<QString> CaptionCells(const Ttshortcut &dialog)
{
    std::vector<QString> cells;
    for (qint32 row = 1; row < dialog.textfeld->RowCount(); ++row)
        cells.push_back(dialog.textfeld->Cells(CaptionColumn, row));
    return cells;
}

// The captions of `after` that differ from `before`, row by row.
std::vector<QString> Changed(const std::vector<QString> &before, const std::vector<QString> &after)
{
    std::vector<QString> changed;
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= before.size() || before[i] != after[i])
            changed.push_back(after[i]);
    }
    return changed;
}

// The constructor's own deferred grid update is run here, outside any timing.
std::unique_ptr<Ttshortcut> FreshDialog(TargetForm &target)
{
    auto dialog = std::make_unique<Ttshortcut>();
    dialog->TargetForm = target.form.get();
    QCoreApplication::processEvents();
    return dialog;
}

void CollectingScan(Ttshortcut &dialog)
{
    dialog.ScanForm(false);
    Settle(dialog);
}

// A filled dialog on screen, as its commands see it.
std::unique_ptr<Ttshortcut> FilledDialog(TargetForm &target)
{
    auto dialog = FreshDialog(target);
    CollectingScan(*dialog);
    dialog->show();
    QCoreApplication::processEvents();
    return dialog;
}

// The first rows whose caption holds an "&", for commands that remove one.
std::vector<qint32> RowsWithAmpersand(const Ttshortcut &dialog, size_t wanted)
{
    std::vector<qint32> rows;
    for (qint32 row = 1; row < dialog.textfeld->RowCount() && rows.size() < wanted; ++row) {
        if (dialog.textfeld->Cells(CaptionColumn, row).contains(u'&'))
            rows.push_back(row);
    }
    return rows;
}

// ---- One size

struct Result {
    int n = 0;
    int runs = 0;
    int heavyRuns = 0;
    double build = 0;
    double floor = 0;
    double scan = 0;
    double refresh = 0;
    double noShortcut = 0;
    double cancelledEdit = 0;
    double clearAll = 0, clearAllFloor = 0;
    double autoassign = 0, autoassignFloor = 0;
    double writeBack = 0, writeBackFloor = 0;
    size_t clearAllChanged = 0, autoassignChanged = 0, written = 0;
    double bytesPerRow = 0;
    bool rowsMatch = true;
};

// Scan timing on fresh dialogs; the first one also gives the memory figure.
void MeasureScan(TargetForm &target, Result &result)
{
    const long before = ResidentKiB();
    auto dialog = FreshDialog(target);
    const auto start = Clock::now();
    CollectingScan(*dialog);
    result.scan = SecondsSince(start);
    result.bytesPerRow = double(ResidentKiB() - before) * 1024.0 / result.n;
    result.rowsMatch = dialog->textfeld->RowCount() == result.n + 1;
    dialog.reset();

    result.scan = std::min(result.scan, BestOf(result.runs - 1, [&] { dialog = FreshDialog(target); },
                                               [&] { CollectingScan(*dialog); }));
}

void MeasureLightCommands(TargetForm &target, Result &result)
{
    auto dialog = FilledDialog(target);
    Ttshortcut &d = *dialog;
    result.refresh = BestOf(result.runs, nullptr, [&] {
        d.RefreshGrid();
        Settle(d);
    });

    std::vector<qint32> rows = RowsWithAmpersand(d, size_t(result.runs));
    if (rows.empty())
        rows.push_back(1);
    size_t next = 0;
    result.noShortcut = BestOf(
        int(rows.size()), [&] { d.textfeld->SetRow(rows[next++]); },
        [&] {
            d.noshortcutClick(nullptr);
            Settle(d);
        });

    d.textfeld->SetRow(qMin(d.textfeld->RowCount() - 1, 300));
    result.cancelledEdit = BestOf(result.runs, nullptr, [&] {
        d.editlabelClick(nullptr);
        Settle(d);
    });
}

// Clear all, then Autoassign, then the write-back, each run on a fresh dialog so
// every changed text is new to its width cache. After each command the captions
// it changed are measured once with a fresh QFontMetrics: that command's floor.
void MeasureHeavyCommands(TargetForm &target, const QFont &font, Result &result)
{
    result.clearAll = result.autoassign = result.writeBack = 1e300;
    result.clearAllFloor = result.autoassignFloor = result.writeBackFloor = 1e300;
    auto keepBest = [](double &best, const std::function<void()> &work) {
        best = std::min(best, BestOf(1, nullptr, work));
    };
    for (int run = 0; run < result.heavyRuns; ++run) {
        auto dialog = FilledDialog(target);
        Ttshortcut &d = *dialog;

        const std::vector<QString> scanned = CaptionCells(d);
        keepBest(result.clearAll, [&] {
            d.clearallClick(nullptr);
            Settle(d);
        });
        const std::vector<QString> cleared = CaptionCells(d);
        const std::vector<QString> clearChanges = Changed(scanned, cleared);
        result.clearAllChanged = clearChanges.size();
        keepBest(result.clearAllFloor, [&] { FloorTexts(clearChanges, font); });

        keepBest(result.autoassign, [&] {
            d.autoassignClick(nullptr);
            Settle(d);
        });
        const std::vector<QString> assigned = CaptionCells(d);
        const std::vector<QString> assignChanges = Changed(cleared, assigned);
        result.autoassignChanged = assignChanges.size();
        keepBest(result.autoassignFloor, [&] { FloorTexts(assignChanges, font); });

        keepBest(result.writeBack, [&] {
            d.ScanForm(true);
            Settle(d);
        });
        result.written = assigned.size();
        keepBest(result.writeBackFloor, [&] { FloorTexts(assigned, font); });

        dialog.reset();
        RestoreCaptions(target);
        QCoreApplication::processEvents();
    }
}

// Fonts, glyph caches and the allocator warmed on a small form, untimed, so the
// first size measured is not charged for them.
void WarmUp(const QFont &font)
{
    TargetForm target = BuildTargetForm(500);
    for (int i = 0; i < 3; ++i) {
        FloorScan(target.controls, font);
        auto dialog = FilledDialog(target);
        dialog->clearallClick(nullptr);
        Settle(*dialog);
    }
}

Result MeasureSize(int n, const QFont &font)
{
    Result result;
    result.n = n;
    result.runs = n >= 100000 ? 3 : 7;
    result.heavyRuns = n >= 100000 ? 2 : 3;

    std::fprintf(stderr, "N=%d: building the form...\n", n);
    auto start = Clock::now();
    TargetForm target = BuildTargetForm(n);
    QCoreApplication::processEvents();
    result.build = SecondsSince(start);

    std::fprintf(stderr, "N=%d: floor and scan...\n", n);
    result.floor = BestOf(result.runs, nullptr, [&] { FloorScan(target.controls, font); });
    MeasureScan(target, result);
    std::fprintf(stderr, "N=%d: commands...\n", n);
    MeasureLightCommands(target, result);
    MeasureHeavyCommands(target, font, result);

    // Tearing down 100,000 widgets with mnemonics costs Qt more than all of the
    // above, and proves nothing about the optimizer: the last form is left to exit.
    if (n >= 100000)
        (void)target.form.release();
    return result;
}

// ---- Start-up

// Ends the process once the watched window's first paint has been flushed.
class FirstPaintExit : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !armed) {
            armed = true;
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool armed = false;
};

// The demo form's client size, which the bare windows copy.
constexpr int DemoWidth = 454;
constexpr int DemoHeight = 215;

// "quellmar": as the program starts, both forms created and the main one shown.
// "bare": an empty window. "label": the same window with one line of text, which
// is the first to pay for loading the font database.
int RunStartupChild(int argc, char **argv, const QString &kind)
{
    FirstPaintExit exitOnPaint;
    if (kind == QLatin1String("quellmar")) {
        TApplication application(argc, argv);
        QApplication::setWindowIcon(glyphs::appIcon());
        application.CreateForm(ttestform);
        application.CreateForm(tshortcut);
        ttestform->installEventFilter(&exitOnPaint);
        return application.Run();
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(DemoWidth, DemoHeight);
    if (kind == QLatin1String("label"))
        (new QLabel(QStringLiteral("Label1"), &window))->move(8, 6);
    window.installEventFilter(&exitOnPaint);
    window.show();
    return app.exec();
}

// Wall time of one child run, or a negative value when it failed.
double TimeChild(const QString &kind)
{
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup-child=") + kind});
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    return SecondsSince(start);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Startup {
    double real = 0;
    double bare = 0;
    double label = 0;
    bool ok = true;
    bool measured = false;
};

// The children take turns, so a slow spell of the machine hits all of them.
Startup MeasureStartup(int runs)
{
    std::fprintf(stderr, "start-up: %d runs of each child...\n", runs);
    std::vector<double> real, bare, label;
    Startup startup;
    startup.measured = true;
    for (int i = 0; i < runs; ++i) {
        real.push_back(TimeChild(QStringLiteral("quellmar")));
        bare.push_back(TimeChild(QStringLiteral("bare")));
        label.push_back(TimeChild(QStringLiteral("label")));
        if (real.back() < 0 || bare.back() < 0 || label.back() < 0)
            startup.ok = false;
    }
    startup.real = Median(real);
    startup.bare = Median(bare);
    startup.label = Median(label);
    return startup;
}

// ---- Report

// One table row: a value per size, starred when it misses its limit.
void PrintRow(const char *label, const std::vector<Result> &results,
              const std::function<double(const Result &)> &value, const char *format,
              const char *target = "", double limit = 0)
{
    std::printf("%-36s", label);
    for (const Result &r : results) {
        char cell[32];
        std::snprintf(cell, sizeof cell, format, value(r));
        std::printf("%11s%c", cell, limit > 0 && value(r) > limit ? '*' : ' ');
    }
    std::printf(" %s\n", target);
}

void PrintReport(const std::vector<Result> &results, const Startup &startup)
{
    std::printf("\nCaption optimizer benchmark, times in ms, * = over target\n\n");
    std::printf("%-36s", "captions N");
    for (const Result &r : results)
        std::printf("%11d ", r.n);
    std::printf(" target\n");
    std::printf("%-36s", "runs: scan+light / heavy (best of)");
    for (const Result &r : results) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%d / %d", r.runs, r.heavyRuns);
        std::printf("%11s ", cell);
    }
    std::printf("\n");
    PrintRow("build target form [s, untimed]", results, [](const Result &r) { return r.build; }, "%.2f");
    PrintRow("floor: read + measure 3N texts", results, [](const Result &r) { return r.floor * 1e3; }, "%.2f");
    PrintRow("scan: ScanForm(false)+Sync+events", results, [](const Result &r) { return r.scan * 1e3; }, "%.2f");
    PrintRow("  scan / floor", results, [](const Result &r) { return r.scan / r.floor; }, "%.2f",
             "<= 1.3, flat", 1.3);
    PrintRow("  scan, us per caption", results, [](const Result &r) { return r.scan * 1e6 / r.n; }, "%.3f");
    PrintRow("  floor, us per caption", results, [](const Result &r) { return r.floor * 1e6 / r.n; }, "%.3f");
    std::printf("light commands on the shown dialog, %% of the scan floor:\n");
    PrintRow("  refresh, nothing changed", results, [](const Result &r) { return 100 * r.refresh / r.floor; },
             "%.2f%%", "<= 5 %", 5);
    PrintRow("  no shortcut, one row", results, [](const Result &r) { return 100 * r.noShortcut / r.floor; },
             "%.2f%%", "<= 5 %", 5);
    PrintRow("  cancelled edit", results, [](const Result &r) { return 100 * r.cancelledEdit / r.floor; },
             "%.2f%%", "<= 5 %", 5);
    std::printf("heavy commands, x the floor of measuring once the captions they change:\n");
    PrintRow("  clear all", results, [](const Result &r) { return r.clearAll * 1e3; }, "%.2f");
    PrintRow("    captions changed", results, [](const Result &r) { return double(r.clearAllChanged); }, "%.0f");
    PrintRow("    / floor(changed)", results, [](const Result &r) { return r.clearAll / r.clearAllFloor; },
             "%.2f", "<= 1.5", 1.5);
    PrintRow("  autoassign, after clear all", results, [](const Result &r) { return r.autoassign * 1e3; }, "%.2f");
    PrintRow("    captions changed", results, [](const Result &r) { return double(r.autoassignChanged); }, "%.0f");
    PrintRow("    / floor(changed)", results, [](const Result &r) { return r.autoassign / r.autoassignFloor; },
             "%.2f", "<= 1.5", 1.5);
    PrintRow("  write-back ScanForm(true)", results, [](const Result &r) { return r.writeBack * 1e3; }, "%.2f");
    PrintRow("    captions written", results, [](const Result &r) { return double(r.written); }, "%.0f");
    PrintRow("    / floor(written)", results, [](const Result &r) { return r.writeBack / r.writeBackFloor; },
             "%.2f", "<= 1.5", 1.5);
    PrintRow("memory per row [bytes]", results, [](const Result &r) { return r.bytesPerRow; }, "%.0f",
             "<= 1024", 1024);
    for (const Result &r : results) {
        if (!r.rowsMatch)
            std::printf("WARNING: N=%d: the scan did not collect N rows\n", r.n);
    }
    if (!startup.measured)
        return;
    std::printf("\nstart-up to first paint, median of alternating runs:\n");
    if (!startup.ok)
        std::printf("  WARNING: a start-up child failed\n");
    std::printf("  quellmar %.1f ms, bare window %.1f ms: real / bare %.2f%s (target <= 1.2)\n",
                startup.real * 1e3, startup.bare * 1e3, startup.real / startup.bare,
                startup.real / startup.bare > 1.2 ? "*" : "");
    std::printf("  for scale: bare window with one label %.1f ms (font database loaded)\n",
                startup.label * 1e3);
}

// Sizes on the command line (e.g. "1000 10000") replace the default three.
std::vector<int> Sizes(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (const int n = std::atoi(argv[i]); n > 0)
            sizes.push_back(n);
    }
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    static const char childOption[] = "--startup-child=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], childOption, sizeof childOption - 1) == 0)
            return RunStartupChild(argc, argv, QString::fromLatin1(argv[i] + sizeof childOption - 1));
    }
    const bool skipStartup = std::any_of(argv + 1, argv + argc, [](const char *a) {
        return std::strcmp(a, "--no-startup") == 0;
    });

    QApplication app(argc, argv);
    RunListBenchmarks(argc, argv);
    // A cancelled edit: the input box answers with the text it was given.
    SetInputBoxAnswerer([](auto &, auto &, auto &) { return std::optional<QString>{}; });

    // The dialog's measuring font, taken from a dialog so it follows any change there.
    const QFont font = Ttshortcut().Canvas().Font();

    const Startup startup = skipStartup ? Startup{} : MeasureStartup(10);
    WarmUp(font);
    std::vector<Result> results;
    for (int n : Sizes(argc, argv))
        results.push_back(MeasureSize(n, font));
    PrintReport(results, startup);
    std::fflush(stdout);
    // The largest target form was left standing; skip tearing it down.
    std::_Exit(0);
}
