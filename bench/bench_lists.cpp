// Benchmark rows for the controls that hold lists of captions, and for the
// shortcut key filter, each against a floor a user sees the same of:
//
//   tab set build   a shown tab set given n tabs one by one, then laid out and
//                   painted, against n labels given their captions, laid out in
//                   a row as the tabs are, shown and painted on a shown form
//   tab write-back  every tab's caption changed, as OK writes them back, against
//                   changing the captions of those n labels
//   tabbed notebook build and write-back: the same for a shown tabbed notebook
//                   given n pages, each a tab and a page, against the same labels
//   radio group     a shown radio group given n items one by one, against n
//                   labels stacked the same way in a shown group box
//
// The floor's labels stand in containers of 64, and those in containers of 64: a
// widget that appears or changes in sight makes Qt look through all of its
// siblings, so n labels in one container would cost n squared.
//   Alt+letter      one Alt plus a letter on a shown form of n controls: the key
//                   dispatched, the control pressed and the queue drained (shown),
//                   or only until the filter returns; a letter most captions
//                   share, and one no caption has; against the same on a form of
//                   1,000 controls (target: well under 1 ms at 100,000), and
//                   against pressing the control the letter reached directly
//
// Every figure includes draining the event queue, so layouts and repaints the
// change leaves behind are counted. Times are the best of several runs.
// --list-sizes=N,N... and --key-sizes=N,N... replace the default sizes.

#include "bench_lists.h"
#include "timing.h"

#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/notebooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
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

using benchtiming::Clock;
using benchtiming::SecondsSince;

// Everything a change left queued: layouts, then the repaints they ask for.
void Drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Best of `runs`, what the work left queued drained within the time.
double BestOf(int runs, const std::function<void()> &prepare, const std::function<void()> &work,
              const std::function<void()> &cleanUp = {})
{
    return benchtiming::BestOf(
        runs, prepare,
        [&] {
            work();
            Drain();
        },
        cleanUp);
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

struct ListFigures
{
    int n = 0;
    double tabBuild = 0, tabBuildFloor = 0;
    double tabWrite = 0, tabWriteFloor = 0;
    double bookBuild = 0, bookWrite = 0; // against the tab set's floors
    double radioBuild = 0, radioBuildFloor = 0;
};

// Qt looks through all siblings of a widget that appears or changes in sight,
// so n labels side by side in one container would cost n squared there: the
// floor's labels stand in containers of this many, and those in containers of
// this many again.
constexpr int LabelsPerContainer = 64;

// n labels in a row on `parent`, each as wide as its caption, as tabs are laid
// out: containers of containers, so no widget has more than 64 siblings.
std::vector<TLabel *> LabelRow(QWidget *parent, int n)
{
    std::vector<TLabel *> labels;
    labels.reserve(size_t(n));
    const int perOuter = LabelsPerContainer * LabelsPerContainer;
    int left = 0;
    for (int outerStart = 0; outerStart < n; outerStart += perOuter) {
        auto *outer = new QWidget(parent);
        int outerWidth = 0;
        for (int start = outerStart; start < qMin(n, outerStart + perOuter);
             start += LabelsPerContainer) {
            auto *container = new QWidget(outer);
            int x = 0;
            for (int i = start; i < qMin(n, start + LabelsPerContainer); ++i) {
                auto *label = new TLabel(container);
                label->SetTransparent(true);
                label->SetCaption(FirstCaption(i));
                label->move(x, 0);
                x += label->width() + 16;
                label->show();
                labels.push_back(label);
            }
            container->setGeometry(outerWidth, 0, x, parent->height());
            container->show();
            outerWidth += x;
        }
        outer->setGeometry(left, 0, outerWidth, parent->height());
        outer->show();
        left += outerWidth;
    }
    return labels;
}

// n labels stacked as a radio group's items in `box`, in containers as above.
void LabelColumn(QWidget *box, int n)
{
    const int top = box->fontMetrics().height();
    const int rowHeight = (box->height() - top - 4) / n;
    const int perOuter = LabelsPerContainer * LabelsPerContainer;
    for (int outerStart = 0; outerStart < n; outerStart += perOuter) {
        const int outerRows = qMin(n - outerStart, perOuter);
        auto *outer = new QWidget(box);
        outer->setGeometry(8, top + outerStart * rowHeight, box->width() - 12,
                           outerRows * rowHeight);
        for (int start = 0; start < outerRows; start += LabelsPerContainer) {
            const int rows = qMin(outerRows - start, LabelsPerContainer);
            auto *container = new QWidget(outer);
            container->setGeometry(0, start * rowHeight, outer->width(), rows * rowHeight);
            for (int i = 0; i < rows; ++i) {
                auto *label = new TLabel(container);
                label->SetTransparent(true);
                label->SetAutoSize(false);
                label->SetCaption(FirstCaption(outerStart + start + i));
                label->setGeometry(0, i * rowHeight, container->width(), rowHeight);
                label->show();
            }
            container->show();
        }
        outer->show();
    }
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
        runs,
        [&] {
            tabs = new TTabSet(form.get());
            tabs->SetBounds(8, 8, 600, 21);
            tabs->show();
        },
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

    std::fprintf(stderr, "lists, N=%d: tabbed notebook...\n", n);
    TTabbedNotebook *book = nullptr;
    auto makeBook = [&] {
        book = new TTabbedNotebook(form.get());
        book->SetBounds(8, 8, 600, 80);
        book->show();
    };
    figures.bookBuild = BestOf(
        runs, makeBook,
        [&] {
            for (int i = 0; i < n; ++i)
                book->Pages().Add(FirstCaption(i));
        },
        [&] { delete book; });
    figures.bookWrite = BestOf(
        runs,
        [&] {
            makeBook();
            for (int i = 0; i < n; ++i)
                book->Pages().Add(FirstCaption(i));
            Drain();
        },
        [&] {
            for (int i = 0; i < n; ++i)
                book->Pages().Put(i, SecondCaption(i));
        },
        [&] { delete book; });

    std::fprintf(stderr, "lists, N=%d: labels...\n", n);
    QWidget *row = nullptr;
    std::vector<TLabel *> labels;
    auto makeRow = [&] {
        row = new QWidget(form.get());
        row->setGeometry(8, 8, 600, 21);
        row->show();
    };
    figures.tabBuildFloor = BestOf(
        runs, makeRow, [&] { labels = LabelRow(row, n); }, [&] { delete row; });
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
        [&] { LabelColumn(box, n); }, [&] { delete box; });
    return figures;
}

// ---- Alt plus a letter

struct KeyFigures
{
    int n = 0;
    double shared = 0; // Alt plus the letter most captions share, shown
    double sharedFilter = 0; // the same until the control has reacted
    double missing = 0; // Alt plus a letter no caption has
    double direct = 0; // pressing the control Alt reached, without a key
};

// Nine in ten captions mark C, as on a form nobody has optimised yet; the rest
// mark nothing. Check boxes, radio buttons, buttons and labels, spread over
// group boxes two levels deep and the pages of a notebook.
//
// Laid out as a real form is, nothing in sight on top of anything else: the
// notebook fills the upper half of the form and the form's four group boxes
// stand side by side in the lower half, each page holding four more the same
// way, and above the boxes of the form and of each page a strip for their own
// controls. Each container's first controls stand side by side in its free
// part, the rest below its bottom edge, so a repaint touches the pressed control
// and what lies behind it alone.
struct KeyContainer
{
    QWidget *widget;
    int height; // as laid out; a page is only given its size when shown
    QRect sight; // where the container's controls in sight go
    int placed = 0;
};

constexpr int KeyControlWidth = 146;
constexpr int KeyColumnPitch = 158;
constexpr int KeyRowPitch = 22;

// Where a container's next control goes: in its free part while there is room,
// below its bottom edge after that.
QRect KeySlot(KeyContainer &container)
{
    const int columns
        = (container.sight.width() + KeyColumnPitch - KeyControlWidth) / KeyColumnPitch;
    const int rows = (container.sight.height() + KeyRowPitch - 20) / KeyRowPitch;
    const int slot = container.placed++;
    if (slot < columns * rows)
        return QRect(container.sight.left() + slot / rows * KeyColumnPitch,
                     container.sight.top() + slot % rows * KeyRowPitch, KeyControlWidth, 20);
    const int below = slot - columns * rows;
    return QRect(container.sight.left() + below / 16 % 3 * KeyColumnPitch,
                 container.height + 16 + below % 16 * KeyRowPitch, KeyControlWidth, 20);
}

std::unique_ptr<TForm> KeyForm(int n)
{
    std::unique_ptr<TForm> form = ShownForm();
    const int width = form->width();
    const int half = form->height() / 2;
    auto *notebook = new TNotebook(form.get());
    notebook->SetBounds(0, 0, width, half);
    // The form's lower half, then each page: a strip on top, four boxes below.
    std::vector<std::pair<QWidget *, QRect>> halves {{form.get(), QRect(0, half, width, half)}};
    for (int p = 0; p < 3; ++p) {
        notebook->Pages().Add(QStringLiteral("Page %1").arg(p + 1));
        halves.push_back({notebook->Page(p), QRect(0, 0, width, half)});
    }
    std::vector<KeyContainer> containers;
    for (const auto &[widget, area] : halves)
        containers.push_back({widget, area.bottom() + 1,
                              QRect(area.left() + 8, area.top() + 4, area.width() - 16, 42)});
    for (const auto &[widget, area] : halves) {
        const int boxTop = area.top() + 50;
        for (int b = 0; b < 4; ++b) {
            auto *box = new TGroupBox(widget);
            box->SetBounds(area.left() + 4 + b * KeyColumnPitch, boxTop, KeyColumnPitch - 4,
                           area.bottom() - 3 - boxTop);
            containers.push_back(
                {box, box->height(), QRect(4, 16, KeyControlWidth, box->height() - 20)});
        }
    }
    for (int i = 0; i < n; ++i) {
        KeyContainer &container = containers[size_t(i) * containers.size() / size_t(n)];
        TControl *control = nullptr;
        switch (i % 4) {
        case 0: control = new TLabel(container.widget); break;
        case 1: control = new TCheckBox(container.widget); break;
        case 2: control = new TRadioButton(container.widget); break;
        default: control = new TButton(container.widget); break;
        }
        const QRect slot = KeySlot(container);
        control->SetBounds(slot.x(), slot.y(), slot.width(), slot.height());
        control->SetCaption((i % 10 == 0 ? QStringLiteral("Caption ") : QStringLiteral("&Caption "))
                            + QString::number(i));
    }
    for (const KeyContainer &container : containers)
        container.widget->show();
    for (QWidget *child : form->findChildren<QWidget *>()) {
        if (dynamic_cast<TControl *>(child))
            child->show();
    }
    Drain();
    return form;
}

void SendAlt(TForm *form, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier, QString(QChar(key).toLower()));
    QApplication::sendEvent(form, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::AltModifier, QString(QChar(key).toLower()));
    QApplication::sendEvent(form, &release);
}

// A pressed button shows pressed for a moment and acts after it; a press while
// it shows does nothing. Every timed press waits for the last one to end.
void LetPressesEnd()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Drain();
}

// The key and the repaint it leaves queued.
double AltPress(TForm *form, Qt::Key key, int runs)
{
    return BestOf(runs, LetPressesEnd, [&] { SendAlt(form, key); });
}

// The key alone: until the key filter returns, the control having reacted.
double AltFilter(TForm *form, Qt::Key key, int runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        LetPressesEnd();
        const auto start = Clock::now();
        SendAlt(form, key);
        best = std::min(best, SecondsSince(start));
    }
    LetPressesEnd();
    return best;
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
    figures.shared = AltPress(form.get(), Qt::Key_C, 10);
    figures.sharedFilter = AltFilter(form.get(), Qt::Key_C, 10);
    figures.missing = AltPress(form.get(), Qt::Key_Q, 15);
    // The floor: what the press itself costs, the control's repaint included.
    LetPressesEnd();
    SendAlt(form.get(), Qt::Key_C);
    QAbstractButton *pressed = nullptr;
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
        if (button->isDown())
            pressed = button;
    }
    if (pressed)
        figures.direct = BestOf(10, LetPressesEnd, [&] { pressed->animateClick(); });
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
    row("tabbed notebook build / labels", &ListFigures::bookBuild, &ListFigures::tabBuildFloor);
    row("notebook write-back / labels", &ListFigures::bookWrite, &ListFigures::tabWriteFloor);
    row("radio group build / labels", &ListFigures::radioBuild, &ListFigures::radioBuildFloor);
}

void PrintKeys(const std::vector<KeyFigures> &keys)
{
    std::printf(
        "\nAlt plus a letter: ms per key, and against 1,000 controls (target: under 1 ms)\n");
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
    row("a shared letter, shown", &KeyFigures::shared);
    row("a shared letter, filter only", &KeyFigures::sharedFilter);
    row("a letter no caption has", &KeyFigures::missing);
    row("the same control pressed directly", &KeyFigures::direct);
    std::printf("%-30s", "shared letter / direct press");
    for (const KeyFigures &f : keys)
        std::printf(" %26.2f", f.shared / f.direct);
    std::printf("\n");
}

bool HasArgument(int argc, char **argv, const char *wanted)
{
    return std::any_of(argv + 1, argv + argc,
                       [wanted](const char *a) { return std::strcmp(a, wanted) == 0; });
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
