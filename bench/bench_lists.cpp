// Benchmark rows for the controls that hold lists of captions, and for the
// shortcut key filter, each against a floor a user sees the same of:
//
//   tab set build   a shown tab set given n tabs one by one, then laid out and
//                   painted, against n labels given their captions on a shown
//                   form, laid out in a row as the tabs are, shown and painted
//   tab write-back  every tab's caption changed, as OK writes them back, against
//                   changing the captions of those n labels
//   radio group     a shown radio group given n items one by one, against n
//                   labels stacked the same way in a shown group box
//   Alt+letter      one Alt plus a letter on a shown form of n controls: the key
//                   dispatched, the control pressed and the queue drained; a
//                   letter most captions share, and one no caption has; against
//                   the same on a form of 1,000 controls (target: well under 1 ms
//                   at 100,000)
//
// Every figure includes draining the event queue, so layouts and repaints the
// change leaves behind are counted. Times are the best of several runs.
// --list-sizes=N,N... and --key-sizes=N,N... replace the default sizes.

#include "bench_lists.h"

#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/notebooks.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace vcl;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Everything a change left queued: layouts, then the repaints they ask for.
void Drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

double BestOf(int runs, const std::function<void()> &prepare, const std::function<void()> &work,
              const std::function<void()> &cleanUp = {})
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        work();
        Drain();
        best = std::min(best, SecondsSince(start));
        if (cleanUp)
            cleanUp();
    }
    return best;
}

QString FirstCaption(int i)
{
    return QStringLiteral("&Tab %1").arg(i);
}

QString SecondCaption(int i)
{
    return QStringLiteral("T&ab %1").arg(i);
}

std::unique_ptr<TForm> ShownForm()
{
    auto form = std::make_unique<TForm>();
    form->SetFont(MakeFont(QStringLiteral("MS Sans Serif"), -11));
    form->resize(640, 400);
    form->show();
    Drain();
    return form;
}

// ---- Tab sets and radio groups

struct ListFigures {
    int n = 0;
    double tabBuild = 0, tabBuildFloor = 0;
    double tabWrite = 0, tabWriteFloor = 0;
    double radioBuild = 0, radioBuildFloor = 0;
};

// n labels in a row on `parent`, each as wide as its caption, as tabs are laid out.
std::vector<TLabel *> LabelRow(QWidget *parent, int n)
{
    std::vector<TLabel *> labels;
    labels.reserve(size_t(n));
    int left = 0;
    for (int i = 0; i < n; ++i) {
        auto *label = new TLabel(parent);
        label->SetCaption(FirstCaption(i));
        label->move(left, 0);
        left += label->width() + 16;
        label->show();
        labels.push_back(label);
    }
    return labels;
}

ListFigures MeasureLists(int n)
{
    ListFigures figures;
    figures.n = n;
    const int runs = n >= 100000 ? 2 : 5;
    std::unique_ptr<TForm> form = ShownForm();

    std::fprintf(stderr, "lists, N=%d: tab set...\n", n);
    TTabSet *tabs = nullptr;
    figures.tabBuild = BestOf(
        runs, [&] { tabs = new TTabSet(form.get()); tabs->SetBounds(8, 8, 600, 21); tabs->show(); },
        [&] {
            for (int i = 0; i < n; ++i)
                tabs->Tabs().Add(FirstCaption(i));
        },
        [&] { delete tabs; });
    figures.tabWrite = BestOf(
        runs,
        [&] {
            tabs = new TTabSet(form.get());
            tabs->SetBounds(8, 8, 600, 21);
            tabs->show();
            for (int i = 0; i < n; ++i)
                tabs->Tabs().Add(FirstCaption(i));
            Drain();
        },
        [&] {
            for (int i = 0; i < n; ++i)
                tabs->Tabs().Put(i, SecondCaption(i));
        },
        [&] { delete tabs; });

    std::fprintf(stderr, "lists, N=%d: labels...\n", n);
    QWidget *row = nullptr;
    std::vector<TLabel *> labels;
    auto makeRow = [&] {
        row = new QWidget(form.get());
        row->setGeometry(8, 8, 600, 21);
        row->show();
    };
    figures.tabBuildFloor = BestOf(runs, makeRow, [&] { labels = LabelRow(row, n); }, [&] { delete row; });
    figures.tabWriteFloor = BestOf(
        runs,
        [&] {
            makeRow();
            labels = LabelRow(row, n);
            Drain();
        },
        [&] {
            for (int i = 0; i < n; ++i)
                labels[size_t(i)]->SetCaption(SecondCaption(i));
        },
        [&] { delete row; });

    std::fprintf(stderr, "lists, N=%d: radio group...\n", n);
    TRadioGroup *group = nullptr;
    figures.radioBuild = BestOf(
        runs,
        [&] {
            group = new TRadioGroup(form.get());
            group->SetBounds(8, 8, 600, 380);
            group->show();
        },
        [&] {
            for (int i = 0; i < n; ++i)
                group->Items().Add(FirstCaption(i));
        },
        [&] { delete group; });
    TGroupBox *box = nullptr;
    figures.radioBuildFloor = BestOf(
        runs,
        [&] {
            box = new TGroupBox(form.get());
            box->SetBounds(8, 8, 600, 380);
            box->show();
        },
        [&] {
            // The items' places: one column below the caption, spread evenly.
            const int top = box->fontMetrics().height();
            const int rowHeight = (box->height() - top - 4) / n;
            for (int i = 0; i < n; ++i) {
                auto *label = new TLabel(box);
                label->SetAutoSize(false);
                label->SetCaption(FirstCaption(i));
                label->setGeometry(8, top + i * rowHeight, box->width() - 12, rowHeight);
                label->show();
            }
        },
        [&] { delete box; });
    return figures;
}

// ---- Alt plus a letter

struct KeyFigures {
    int n = 0;
    double shared = 0; // Alt plus the letter most captions share
    double missing = 0; // Alt plus a letter no caption has
};

// Nine in ten captions mark C, as on a form nobody has optimised yet; the rest
// mark nothing. Check boxes, radio buttons, buttons and labels, spread over
// group boxes two levels deep and the pages of a notebook.
std::unique_ptr<TForm> KeyForm(int n)
{
    std::unique_ptr<TForm> form = ShownForm();
    std::vector<QWidget *> containers{form.get()};
    auto *notebook = new TNotebook(form.get());
    notebook->SetBounds(0, 0, 640, 400);
    for (int p = 0; p < 3; ++p) {
        notebook->Pages().Add(QStringLiteral("Page %1").arg(p + 1));
        containers.push_back(notebook->Page(p));
    }
    for (QWidget *top : std::vector<QWidget *>(containers)) {
        for (int b = 0; b < 4; ++b) {
            auto *box = new TGroupBox(top);
            box->SetBounds(4, 4, 600, 380);
            containers.push_back(box);
        }
    }
    for (int i = 0; i < n; ++i) {
        QWidget *parent = containers[size_t(i) * containers.size() / size_t(n)];
        TControl *control = nullptr;
        switch (i % 4) {
        case 0: control = new TLabel(parent); break;
        case 1: control = new TCheckBox(parent); break;
        case 2: control = new TRadioButton(parent); break;
        default: control = new TButton(parent); break;
        }
        control->SetBounds(8, 16 + (i % 16) * 22, 160, 20);
        control->SetCaption((i % 10 == 0 ? QStringLiteral("Caption ") : QStringLiteral("&Caption "))
                            + QString::number(i));
    }
    for (QWidget *container : containers)
        container->show();
    for (QWidget *child : form->findChildren<QWidget *>()) {
        if (dynamic_cast<TControl *>(child))
            child->show();
    }
    Drain();
    return form;
}

double AltPress(TForm *form, Qt::Key key, int runs)
{
    return BestOf(runs, nullptr, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier, QString(QChar(key).toLower()));
        QApplication::sendEvent(form, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::AltModifier, QString(QChar(key).toLower()));
        QApplication::sendEvent(form, &release);
    });
}

KeyFigures MeasureKeys(int n)
{
    std::fprintf(stderr, "keys, N=%d: building the form...\n", n);
    KeyFigures figures;
    figures.n = n;
    std::unique_ptr<TForm> form = KeyForm(n);
    form->activateWindow();
    Drain();
    std::fprintf(stderr, "keys, N=%d: pressing...\n", n);
    figures.shared = AltPress(form.get(), Qt::Key_C, 15);
    figures.missing = AltPress(form.get(), Qt::Key_Q, 15);
    return figures;
}

// ---- The report

void PrintLists(const std::vector<ListFigures> &lists)
{
    std::printf("\nLists: each against the same number of labels (target: flat ratios)\n");
    std::printf("%-30s", "entries");
    for (const ListFigures &f : lists)
        std::printf(" %26d", f.n);
    std::printf("\n");
    auto row = [&](const char *label, double ListFigures::*time, double ListFigures::*floor) {
        std::printf("%-30s", label);
        for (const ListFigures &f : lists) {
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.1f/%.1f ms = %.2fx", f.*time * 1e3, f.*floor * 1e3,
                          f.*time / f.*floor);
            std::printf(" %26s", cell);
        }
        std::printf("\n");
    };
    row("tab set build / labels", &ListFigures::tabBuild, &ListFigures::tabBuildFloor);
    row("tab write-back / labels", &ListFigures::tabWrite, &ListFigures::tabWriteFloor);
    row("radio group build / labels", &ListFigures::radioBuild, &ListFigures::radioBuildFloor);
}

void PrintKeys(const std::vector<KeyFigures> &keys)
{
    std::printf("\nAlt plus a letter: ms per key, and against 1,000 controls (target: under 1 ms)\n");
    std::printf("%-30s", "controls");
    for (const KeyFigures &f : keys)
        std::printf(" %26d", f.n);
    std::printf("\n");
    auto row = [&](const char *label, double KeyFigures::*time) {
        std::printf("%-30s", label);
        for (const KeyFigures &f : keys) {
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.3f ms = %.2fx", f.*time * 1e3,
                          f.*time / (keys.front().*time));
            std::printf(" %26s", cell);
        }
        std::printf("\n");
    };
    row("a letter most captions share", &KeyFigures::shared);
    row("a letter no caption has", &KeyFigures::missing);
}

bool HasArgument(int argc, char **argv, const char *wanted)
{
    return std::any_of(argv + 1, argv + argc, [wanted](const char *a) { return std::strcmp(a, wanted) == 0; });
}

// "--list-sizes=1000,10000" and the like replace the default sizes.
std::vector<int> Sizes(int argc, char **argv, const char *option, std::vector<int> sizes)
{
    const size_t length = std::strlen(option);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, length) != 0)
            continue;
        sizes.clear();
        for (const QString &size : QString::fromLatin1(argv[i] + length).split(u','))
            sizes.push_back(size.toInt());
    }
    return sizes;
}

} // namespace

void RunListBenchmarks(int argc, char **argv)
{
    if (HasArgument(argc, argv, "--no-lists"))
        return;
    std::vector<ListFigures> lists;
    for (int n : Sizes(argc, argv, "--list-sizes=", {1000, 10000, 100000}))
        lists.push_back(MeasureLists(n));
    std::vector<KeyFigures> keys;
    for (int n : Sizes(argc, argv, "--key-sizes=", {1000, 100000}))
        keys.push_back(MeasureKeys(n));
    PrintLists(lists);
    PrintKeys(keys);
    std::fflush(stdout);
    if (HasArgument(argc, argv, "--lists-only"))
        std::_Exit(0);
}
