// Benchmark of the form-file preview against the least work any preview must
// do: as many plain labels, in as many plain frames, shown and drawn.
//
//   open      reading a form file of N controls, building its preview, showing
//             and drawing it; against creating, showing and drawing N labels
//   choose    moving the optimizer's cursor to another row: the control's
//             pages turned, its frame moved, both windows drawn again; against
//             moving a frame over the labels and drawing them again
//   wait      what `quellmar FILE` makes the user wait for: from the start of
//             reading a file of N captions (labels, check boxes, group boxes,
//             page controls' sheets, menus) to the optimizer beside its
//             preview, its table drawn and a key press arrived; against
//             reading and walking the file and opening the same dialog on the
//             same captions, without any preview. "filled" is when the last
//             of the preview's controls is made, "turn" the longest turn of
//             the event loop while they are: the most a key waits then.
//   target    open/floor <= 3; choose under 16 ms (one frame) at 100,000
//             captions; wait/floor <= 1.5
//
// Past 10,000 controls the preview shows none of the rest (Qt's painting would
// run out of stack), while the floor shows every label: at 100,000 the open
// ratio compares less drawing with more.
//
// Run with QT_QPA_PLATFORM=offscreen for figures without a window system;
// --wait-only prints just the wait. Times are the best of several runs.

#include "formfile/preview.h"
#include "shortcut.h"
#include "timing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// Controls stand in panels of this many, in rows of labels and check boxes.
constexpr int PerPanel = 100;

QByteArray FormText(int controls)
{
    QByteArray text = "object F: TForm\n  ClientWidth = 800\n  ClientHeight = 600\n";
    for (int p = 0; p * PerPanel < controls; ++p) {
        text += "  object P" + QByteArray::number(p) + ": TPanel\n    Left = "
            + QByteArray::number(p % 4 * 200) + "\n    Top = " + QByteArray::number(p / 4 % 3 * 200)
            + "\n    Width = 200\n    Height = 200\n";
        for (int i = 0; i < PerPanel && p * PerPanel + i < controls; ++i) {
            const QByteArray n = QByteArray::number(p * PerPanel + i);
            text += (i % 2 ? "    object C" + n + ": TCheckBox\n"
                           : "    object L" + n + ": TLabel\n")
                + "      Left = " + QByteArray::number(i % 4 * 50)
                + "\n      Top = " + QByteArray::number(i / 4 * 8)
                + "\n      Width = 45\n      Height = 16\n      Caption = 'Caption " + n
                + "'\n"
                  "    end\n";
        }
        text += "  end\n";
    }
    return text + "end\n";
}

// The floor: the same labels in the same frames, shown and drawn.
std::unique_ptr<QWidget> PlainLabels(int controls)
{
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    for (int p = 0; p * PerPanel < controls; ++p) {
        auto *panel = new QFrame(window.get());
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setGeometry(p % 4 * 200, p / 4 % 3 * 200, 200, 200);
        for (int i = 0; i < PerPanel && p * PerPanel + i < controls; ++i) {
            auto *label = new QLabel(QStringLiteral("Caption %1").arg(p * PerPanel + i), panel);
            label->setGeometry(i % 4 * 50, i / 4 * 8, 45, 16);
        }
    }
    return window;
}

void Draw(QWidget &window)
{
    window.show();
    window.repaint();
    QApplication::processEvents();
}

double Ms(int runs, const std::function<void()> &prepare, const std::function<void()> &work,
          const std::function<void()> &after = {})
{
    return benchtiming::BestOf(runs, prepare, work, after) * 1000;
}

// A form of many captions as real dialogs hold them, in parts of 1,000: each
// part a page control of five sheets, each sheet four group boxes of labels
// and check boxes, then twenty such boxes on the form and five loose labels,
// and a submenu of the main menu. Past 10,000 controls, the preview shows
// none of the rest.
QByteArray MixedFormText(int captions)
{
    constexpr int PerBox = 24; // twelve labels and twelve check boxes
    QByteArray text = "object F: TForm\n  ClientWidth = 800\n  ClientHeight = 600\n"
                      "  Menu = MainMenu1\n";
    int control = 0, boxes = 0;
    auto box = [&](const QByteArray &indent) {
        const int index = boxes++;
        text += indent + "object G" + QByteArray::number(index) + ": TGroupBox\n" + indent
            + "  Left = " + QByteArray::number(index % 4 * 195) + "\n" + indent + "  Top = "
            + QByteArray::number(index / 4 % 3 * 170) + "\n" + indent + "  Width = 190\n" + indent
            + "  Height = 165\n" + indent + "  Caption = 'Box " + QByteArray::number(index) + "'\n";
        for (int i = 0; i < PerBox; ++i) {
            const QByteArray n = QByteArray::number(control++);
            text += indent
                + (i % 2 ? "  object C" + n + ": TCheckBox\n" : "  object L" + n + ": TLabel\n")
                + indent + "    Left = " + QByteArray::number(i % 2 * 90 + 4) + "\n" + indent
                + "    Top = " + QByteArray::number(i / 2 * 12 + 4) + "\n" + indent
                + "    Width = 85\n" + indent + "    Height = 12\n" + indent
                + "    Caption = '&Caption " + n + "'\n" + indent + "  end\n";
        }
        text += indent + "end\n";
    };
    const int parts = captions / 1000;
    for (int part = 0; part < parts; ++part) {
        const QByteArray p = QByteArray::number(part);
        // 5 sheets of 1 + 4 * 24 captions: 485.
        text += "  object Pages" + p
            + ": TPageControl\n    Left = 0\n    Top = 0\n    Width = 800\n"
              "    Height = 600\n";
        for (int sheet = 0; sheet < 5; ++sheet) {
            const QByteArray name = p + "_" + QByteArray::number(sheet);
            text += "    object Sheet" + name + ": TTabSheet\n      Caption = 'Sheet &" + name
                + "'\n";
            for (int b = 0; b < 4; ++b)
                box("      ");
            text += "    end\n";
        }
        text += "  end\n";
        // 20 boxes and 5 labels on the form: 485.
        for (int b = 0; b < 20; ++b)
            box("  ");
        for (int i = 0; i < 5; ++i) {
            const QByteArray n = QByteArray::number(control++);
            text += "  object L" + n
                + ": TLabel\n    Left = 700\n    Top = 580\n    Width = 60\n"
                  "    Height = 12\n    Caption = '&Loose "
                + n + "'\n  end\n";
        }
    }
    // A submenu of 29 items per part: 30.
    text += "  object MainMenu1: TMainMenu\n";
    for (int part = 0; part < parts; ++part) {
        const QByteArray top = QByteArray::number(part);
        text += "    object Menu" + top + ": TMenuItem\n      Caption = '&Menu " + top + "'\n";
        for (int i = 0; i < 29; ++i)
            text += "      object Item" + top + "_" + QByteArray::number(i)
                + ": TMenuItem\n        Caption = 'Item &" + QByteArray::number(i)
                + "'\n      end\n";
        text += "    end\n";
    }
    return text + "  end\nend\n";
}

// Watches the dialog until its table has been drawn once; then, on the next
// turn of the event loop (the frame is out by then), hands a key press to the
// widget that has the focus, and notes the time when the press arrives there,
// so work that would hold a key up after the frame counts too. Closes the
// dialog then.
class TableDrawn : public QObject
{
public:
    TableDrawn(Ttshortcut &dialog, benchtiming::Clock::time_point start)
        : dialog(dialog), start(start)
    {
        qApp->installEventFilter(this);
    }
    ~TableDrawn() override { qApp->removeEventFilter(this); }

    double seconds = 0;
    bool answers = false;
    qint32 rows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (focus && watched == focus && event->type() == QEvent::KeyPress) {
            seconds = benchtiming::SecondsSince(start);
            answers = QApplication::activeModalWidget() == &dialog;
            rows = dialog.textfeld->RowCount() - 1;
            focus = nullptr;
            dialog.SetModalResult(vcl::mrCancel);
            return true;
        }
        const auto *view = event->type() == QEvent::Paint && watched->parent()
            ? dynamic_cast<const vcl::TStringGrid *>(watched->parent())
            : nullptr;
        if (!seen && view && view->viewport() == watched && view->window() == &dialog) {
            seen = true;
            QTimer::singleShot(0, &dialog, [this] {
                focus = QApplication::focusWidget();
                if (!focus || focus->window() != &dialog) {
                    dialog.SetModalResult(vcl::mrCancel);
                    return;
                }
                // A lone Shift, which no widget acts on.
                QCoreApplication::postEvent(
                    focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
            });
        }
        return false;
    }

private:
    Ttshortcut &dialog;
    benchtiming::Clock::time_point start;
    bool seen = false;
    QPointer<QWidget> focus;
};

// `quellmar FILE` as the program runs it: the file read and walked, the
// preview made and shown, the optimizer opened beside it on the next turn.
double PreviewWait(const QString &path, bool &answers, double &filled, double &longest)
{
    const auto start = benchtiming::Clock::now();
    formfile::FormFile file;
    formfile::FormCaptions walked;
    if (formfile::ReadForm(path, file, walked))
        return -1;
    const size_t rows = walked.rows.size();
    auto preview = std::make_unique<formfile::TFilePreview>(
        std::move(file), std::move(walked),
        formfile::TFilePreview::ControlsMade::OnceOptimizerDrawn);
    auto dialog = std::make_unique<Ttshortcut>();
    TableDrawn drawn(*dialog, start);
    preview->show();
    QEventLoop loop;
    QTimer::singleShot(0, preview.get(), [&] {
        preview->OpenOptimizer(*dialog);
        loop.quit();
    });
    loop.exec();
    // The form fills in after, for the record, with the longest turn of the
    // event loop meanwhile: the most a key pressed then waits.
    longest = 0;
    while (preview->Building()) {
        const auto turn = benchtiming::Clock::now();
        QApplication::processEvents();
        longest = std::max(longest, benchtiming::SecondsSince(turn));
    }
    filled = benchtiming::SecondsSince(start);
    answers = drawn.answers && drawn.rows == qint32(rows);
    return drawn.seconds;
}

// The floor: the same file read and walked, and the same dialog opened on its
// captions as a form file's (places, scopes, marks coloured, as wide as its
// columns within the room beside the form), with no preview at all.
double DialogWait(const QString &path, bool &answers)
{
    const auto start = benchtiming::Clock::now();
    formfile::FormFile file;
    formfile::FormCaptions walked;
    if (formfile::ReadForm(path, file, walked))
        return -1;
    auto dialog = std::make_unique<Ttshortcut>();
    TableDrawn drawn(*dialog, start);
    dialog->Competition = std::make_shared<const shortcuts::Scopes>(std::move(walked.scopes));
    for (const formfile::CaptionRow &row : walked.rows) {
        dialog->RowPlaces.push_back(formfile::WhereText(row));
        dialog->RowPhrases.push_back(formfile::WherePhrase(row));
    }
    dialog->ShowFormFile(QFileInfo(path).fileName());
    dialog->ListRows = [&](const Ttshortcut::RowAdder &add) {
        for (const formfile::CaptionRow &row : walked.rows)
            add(row.type, row.name, row.caption);
    };
    dialog->ScanForm(false);
    const int room = QGuiApplication::primaryScreen()->availableGeometry().width() - 800 - 8;
    if (const int wanted = dialog->FittingWidth();
        wanted > dialog->width() && room > dialog->width())
        dialog->resize(qMin(wanted, room), dialog->height());
    QEventLoop loop;
    QTimer::singleShot(0, dialog.get(), [&] {
        dialog->ShowModal();
        loop.quit();
    });
    loop.exec();
    answers = drawn.answers && drawn.rows == qint32(walked.rows.size());
    return drawn.seconds;
}

void PrintWaits(QTemporaryDir &folder)
{
    std::printf("\n%9s %12s %12s %8s %12s %10s   the preview's wait, start to a dialog "
                "taking keys\n",
                "captions", "wait ms", "floor ms", "ratio", "filled ms", "turn ms");
    for (const int captions : {1000, 10000, 100000}) {
        const QString path = folder.filePath(QStringLiteral("mixed%1.lfm").arg(captions));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(MixedFormText(captions)) < 0)
                return;
        }
        const int runs = captions >= 100000 ? 3 : 5;
        bool answers = true;
        double wait = 1e300, floor = 1e300, filled = 1e300, step = 0;
        // Taken in turns, so a busy moment of the machine falls on both alike.
        for (int run = 0; run < runs; ++run) {
            bool answered = false;
            double whole = 0, turn = 0;
            wait = std::min(wait, PreviewWait(path, answered, whole, turn) * 1000);
            filled = std::min(filled, whole * 1000);
            step = std::max(step, turn * 1000);
            answers = answers && answered;
            floor = std::min(floor, DialogWait(path, answered) * 1000);
            answers = answers && answered;
        }
        const double ratio = wait / floor;
        std::printf("%9d %12.1f %12.1f %7.2f%s %12.1f %10.1f%s\n", captions, wait, floor, ratio,
                    ratio > 1.5 ? "*" : " ", filled, step,
                    answers ? "" : "  (a dialog did not take keys, or lacked rows)");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir folder;
    // --wait-only prints just the preview's wait.
    if (application.arguments().contains(QStringLiteral("--wait-only"))) {
        PrintWaits(folder);
        return 0;
    }
    std::printf("%9s %12s %12s %8s %12s %12s %8s\n", "controls", "open ms", "floor ms", "ratio",
                "choose ms", "floor ms", "ratio");
    for (const int controls : {1000, 10000, 100000}) {
        const QString path = folder.filePath(QStringLiteral("form%1.lfm").arg(controls));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(FormText(controls)) < 0)
                return 2;
        }
        const int runs = controls >= 100000 ? 2 : 4;
        std::unique_ptr<formfile::TFilePreview> preview;
        const double open = Ms(
            runs, [&] { preview.reset(); },
            [&] {
                auto read = formfile::Read(path);
                preview = std::make_unique<formfile::TFilePreview>(
                    std::get<formfile::FormFile>(std::move(read)));
                Draw(*preview);
            });
        std::unique_ptr<QWidget> plain;
        const double openFloor = Ms(
            runs, [&] { plain.reset(); },
            [&] {
                plain = PlainLabels(controls);
                Draw(*plain);
            });

        // The cursor moves between rows far apart, the dialog shown beside.
        // Past the shown controls, a row frames nothing and says so.
        Ttshortcut dialog;
        preview->PrepareOptimizer(dialog);
        dialog.show();
        QApplication::processEvents();
        qint32 row = 1;
        const double choose = Ms(
            20, [&] { row = row * 7919 % controls + 1; },
            [&] {
                dialog.textfeld->SetRow(row);
                QApplication::processEvents();
            });
        auto *frame = new QFrame(plain.get());
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(2);
        frame->show();
        int at = 0;
        const double chooseFloor = Ms(
            20, [&] { at = (at + 37) % 400; },
            [&] {
                frame->setGeometry(at, at, 60, 24);
                frame->raise();
                QApplication::processEvents();
            });
        dialog.hide();
        std::printf("%9d %12.1f %12.1f %8.2f %12.2f %12.2f %8.2f\n", controls, open, openFloor,
                    open / openFloor, choose, chooseFloor, choose / chooseFloor);
        std::fflush(stdout);
    }
    PrintWaits(folder);
    return 0;
}
