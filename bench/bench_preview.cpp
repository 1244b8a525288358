// Benchmark of the form-file preview against the least work any preview must
// do: as many plain labels, in as many plain frames, shown and drawn.
//
//   open      reading a form file of N controls, building its preview, showing
//             and drawing it; against creating, showing and drawing N labels
//   choose    moving the optimizer's cursor to another row: the control's
//             pages turned, its frame moved, both windows drawn again; against
//             moving a frame over the labels and drawing them again
//   target    open/floor <= 3; choose under 16 ms (one frame) at 100,000 captions
//
// Past 10,000 controls the preview makes the rest but shows none of them (Qt's
// painting would run out of stack), while the floor shows every label: at
// 100,000 the open ratio compares less drawing with more.
//
// Run with QT_QPA_PLATFORM=offscreen for figures without a window system.
// Times are the best of several runs.

#include "formfile/preview.h"
#include "shortcut.h"
#include "timing.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir folder;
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
        Ttshortcut dialog;
        dialog.TargetForm = preview.get();
        dialog.WalkKinds = Ttshortcut::Kinds::RealForms;
        dialog.ShowFormFile(QStringLiteral("form.lfm"));
        dialog.RowChosen = [&](qint32 row) { preview->ShowRow(row); };
        dialog.ScanForm(false);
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
    return 0;
}
