// A form file opened in a window: the dialog lists what the checker lists, with
// the same marks, on every file of the corpus; OK saves into the file, or keeps
// the dialog open when it cannot; Alt plus a letter reaches the file's controls.
#include "analysis.h"
#include "formfile/preview.h"
#include "formfilesupport.h"
#include "testsupport.h"
#include "vcl/extctrls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <sys/stat.h>

using namespace formfile;
using namespace formfilesupport;

namespace {

FormFile ReadOrFail(const QString &path)
{
    auto read = Read(path);
    if (auto *error = std::get_if<FormError>(&read))
        qFatal("%s", qPrintable(error->Text()));
    return std::get<FormFile>(std::move(read));
}

const QByteArray SmallForm = "object F: TForm\n"
                             "  ClientWidth = 300\n"
                             "  ClientHeight = 120\n"
                             "  object P: TPanel\n"
                             "    Left = 0\n"
                             "    Height = 60\n"
                             "    Top = 0\n"
                             "    Width = 300\n"
                             "    object Toggle: TToggleBox\n"
                             "      Left = 8\n"
                             "      Height = 25\n"
                             "      Top = 8\n"
                             "      Width = 90\n"
                             "      Caption = '&Toggle'\n"
                             "    end\n"
                             "    object Check: TCheckBox\n"
                             "      Left = 110\n"
                             "      Height = 20\n"
                             "      Top = 8\n"
                             "      Width = 90\n"
                             "      Caption = 'Check'\n"
                             "    end\n"
                             "  end\n"
                             "  object Pages: TPageControl\n"
                             "    Left = 0\n"
                             "    Height = 60\n"
                             "    Top = 60\n"
                             "    Width = 300\n"
                             "    object Sheet: TTabSheet\n"
                             "      Caption = '&Sheet'\n"
                             "    end\n"
                             "  end\n"
                             "end\n";

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldListWhatTheCheckerLists();
    void shouldListWhatTheCheckerListsOnAwkwardForms();
    void shouldSaveOnOk();
    void shouldKeepTheDialogOpenWhenSavingFails_data();
    void shouldKeepTheDialogOpenWhenSavingFails();
    void shouldSaveWhenARetryFindsTheFaultMended();
    void shouldReachFileControlsWithAltLetters();
    void shouldTellAScreenReaderTheFileControls_data();
    void shouldTellAScreenReaderTheFileControls();
    void shouldActOnAltLettersOfFileControls();
    void shouldPaintAFormOfVeryManyControls();
};

// Whether the dialog, scanning the form built from the file, lists what the
// file's walk lists, with the same marks, and assigns what --autoassign saves.
static bool DialogAgreesWithChecker(Ttshortcut &dialog, TFilePreview &preview)
{
    const formfile::FormCaptions walked = formfile::WalkForm(preview.File());
    const std::vector<CaptionRow> &rows = walked.rows;
    preview.PrepareOptimizer(dialog);
    dialog.AcceptCaptions = nullptr;

    std::vector<QString> captions;
    QStringList expected;
    for (const CaptionRow &row : rows)
        captions.push_back(row.caption);
    const std::vector<shortcuts::Mark> marks
        = shortcuts::Marks(shortcuts::Letters(captions), {}, walked.scopes);
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString mark = shortcuts::MarkText(marks[i]);
        expected << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(i + 1)
                        .arg(mark, rows[i].type, rows[i].name, rows[i].caption);
    }
    if (!testsupport::SameRows(testsupport::Rows(dialog), expected))
        return false;
    QStringList places;
    for (const CaptionRow &row : rows)
        places << formfile::WhereText(row);
    if (testsupport::Column(dialog, 5) != places)
        return false;

    std::vector<QString> assigned = captions;
    for (const shortcuts::Assignment &assignment :
         shortcuts::AutoAssign(captions, {}, walked.scopes))
        assigned[assignment.row - 1] = assignment.caption;
    dialog.autoassignClick(nullptr);
    return testsupport::Column(dialog, 4) == QStringList(assigned.begin(), assigned.end());
}

void PreviewTest::shouldListWhatTheCheckerListsOnAwkwardForms()
{
    Folder folder;
    Ttshortcut dialog;
    // An embedded frame naming a non-windowed class; a control showing its
    // action's caption.
    TFilePreview frames(ReadOrFail(folder.Write(
        "frames.lfm",
        "object F: TForm\n  object B1: TButton\n    Width = 1\n    Caption = '&One'\n  end\n"
        "  inline Fr: TSpeedButton\n    Width = 1\n    object B2: TButton\n      Width = 1\n"
        "      Caption = '&Two'\n    end\n  end\n  object L1: TLabel\n    Width = 1\n    Caption = "
        "'&Three'\n  end\n"
        "  object B3: TButton\n    Width = 1\n    Action = Open\n  end\n  object Actions: "
        "TActionList\n"
        "    object Open: TAction\n      Caption = 'Open'\n    end\n  end\nend\n")));
    QVERIFY(DialogAgreesWithChecker(dialog, frames));
}

void PreviewTest::shouldListWhatTheCheckerLists()
{
    REQUIRE_CORPUS();
    Ttshortcut dialog;
    int compared = 0;
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (std::holds_alternative<FormError>(read))
            continue;
        TFilePreview preview(std::get<FormFile>(std::move(read)));
        QVERIFY2(DialogAgreesWithChecker(dialog, preview), qPrintable(path));
        ++compared;
    }
    // All but the binary one.
    QCOMPARE(compared, CorpusFiles().size() - 1);
}

void PreviewTest::shouldSaveOnOk()
{
    Folder folder;
    const QString path = folder.Write("small.lfm", SmallForm);
    TFilePreview preview(ReadOrFail(path));
    Ttshortcut dialog;
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(testsupport::Column(dialog, 4), (QStringList {"&Toggle", "Check", "&Sheet"}));
        dialog.OKBtn->click(); // nothing changed
    });
    preview.OpenOptimizer(dialog);
    QCOMPARE(folder.Bytes("small.lfm"), SmallForm);

    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.autoassignClick(nullptr);
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(!dialog.isVisible());
    QByteArray expected = SmallForm;
    expected.replace("'Check'", "'&Check'");
    QCOMPARE(folder.Bytes("small.lfm"), expected);
    QCOMPARE(preview.findChild<vcl::TCheckBox *>("Check")->Caption(), QStringLiteral("&Check"));

    // The next save starts from what was saved.
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.clearallClick(nullptr);
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    QByteArray cleared = expected;
    cleared.replace("&", "");
    QCOMPARE(folder.Bytes("small.lfm"), cleared);
}

void PreviewTest::shouldKeepTheDialogOpenWhenSavingFails_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("read-only") << "read-only"
                               << "the file is read-only";
    QTest::newRow("deleted") << "deleted"
                             << "the file is gone";
    QTest::newRow("changed on disk") << "changed on disk"
                                     << "changed on disk";
    QTest::newRow("replaced by a folder") << "replaced by a folder"
                                          << "the file is a folder";
}

// Answers the message boxes that come up next, one answer each, as a user
// would: by a click on the box's button, after doing what `first` does. Keeps
// what each box said.
static void AnswerMessageBoxes(QList<QMessageBox::StandardButton> answers, QStringList &told,
                               const std::function<void()> &first = {})
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answers, &told, first]() mutable {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        told << box->text();
        if (first)
            first();
        box->button(answers.takeFirst())->click();
        if (answers.isEmpty())
            timer->deleteLater();
    });
    timer->start();
}

void PreviewTest::shouldKeepTheDialogOpenWhenSavingFails()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);
    Folder folder;
    const QString path = folder.Write("small.lfm", SmallForm);
    const QByteArray native = QFile::encodeName(path);
    TFilePreview preview(ReadOrFail(path));
    Ttshortcut dialog;
    QStringList boxes;
    const QStringList autoassigned {"&Toggle", "&Check", "&Sheet"};
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.autoassignClick(nullptr);
        if (fault == "read-only") {
            QVERIFY(::chmod(native.constData(), 0444) == 0);
        } else if (fault == "deleted") {
            QVERIFY(QFile::remove(path));
        } else if (fault == "changed on disk") {
            folder.Write("small.lfm", SmallForm + "\n");
        } else if (fault == "replaced by a folder") {
            QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        }
        const QStringList state = FolderState(folder.dir.path());
        // Retry while the fault lasts fails again; Cancel goes back to the dialog.
        AnswerMessageBoxes({QMessageBox::Retry, QMessageBox::Cancel}, boxes);
        dialog.OKBtn->click();
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.front().contains(told), qPrintable(boxes.front()));
        QCOMPARE(boxes.back(), boxes.front());
        QTest::qWait(50);
        // Still open, with the work done in it; the form and the file are left
        // as they were.
        QVERIFY(dialog.isVisible());
        QCOMPARE(testsupport::Column(dialog, 4), autoassigned);
        QCOMPARE(preview.findChild<vcl::TCheckBox *>("Check")->Caption(), QStringLiteral("Check"));
        QCOMPARE(FolderState(folder.dir.path()), state);

        // With the fault mended, OK saves.
        if (fault == "read-only") {
            QVERIFY(::chmod(native.constData(), 0644) == 0);
        } else {
            if (fault == "replaced by a folder")
                QVERIFY(QDir().rmdir(path));
            folder.Write("small.lfm", SmallForm);
        }
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(boxes.size(), 2);
    QByteArray expected = SmallForm;
    expected.replace("'Check'", "'&Check'");
    QCOMPARE(folder.Bytes("small.lfm"), expected);
    QCOMPARE(preview.findChild<vcl::TCheckBox *>("Check")->Caption(), QStringLiteral("&Check"));
}

void PreviewTest::shouldSaveWhenARetryFindsTheFaultMended()
{
    Folder folder;
    const QString path = folder.Write("small.lfm", SmallForm);
    const QByteArray native = QFile::encodeName(path);
    TFilePreview preview(ReadOrFail(path));
    Ttshortcut dialog;
    QStringList boxes;
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.autoassignClick(nullptr);
        QVERIFY(::chmod(native.constData(), 0444) == 0);
        // The user makes the file writable while the message is up.
        AnswerMessageBoxes({QMessageBox::Retry}, boxes,
                           [&] { QVERIFY(::chmod(native.constData(), 0644) == 0); });
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(boxes.size(), 1);
    QByteArray expected = SmallForm;
    expected.replace("'Check'", "'&Check'");
    QCOMPARE(folder.Bytes("small.lfm"), expected);
}

void PreviewTest::shouldReachFileControlsWithAltLetters()
{
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("small.lfm", SmallForm)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    auto *toggle = preview.findChild<vcl::TToggleBox *>("Toggle");
    QVERIFY(toggle);
    QTest::keyClick(&preview, Qt::Key_T, Qt::AltModifier);
    QTRY_VERIFY(toggle->isChecked());
}

void PreviewTest::shouldTellAScreenReaderTheFileControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("accelerator");
    QTest::newRow("static text") << "Text"
                                 << "Sta&tic && more" << int(QAccessible::StaticText)
                                 << "Static & more"
                                 << QKeySequence::mnemonic("&t").toString(QKeySequence::NativeText);
    QTest::newRow("toggle box") << "Toggle"
                                << "&Toggle" << int(QAccessible::Button) << "Toggle"
                                << QKeySequence::mnemonic("&t").toString(QKeySequence::NativeText);
    QTest::newRow("speed button") << "Speed"
                                  << "S&peed" << int(QAccessible::Button) << "Speed"
                                  << QKeySequence::mnemonic("&p").toString(
                                         QKeySequence::NativeText);
}

void PreviewTest::shouldTellAScreenReaderTheFileControls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, role);
    QFETCH(QString, told);
    QFETCH(QString, accelerator);
    const QByteArray text
        = "object F: TForm\n  object Text: TStaticText\n    Width = 90\n    Height = 20\n"
          "  end\n  object Toggle: TToggleBox\n    Top = 30\n    Width = 90\n    Height = 25\n"
          "  end\n  object Speed: TSpeedButton\n    Top = 60\n    Width = 90\n    Height = 25\n"
          "  end\nend\n";
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("a11y.lfm", text)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *control = dynamic_cast<vcl::TControl *>(preview.findChild<QWidget *>(name));
    QVERIFY(control);
    control->SetCaption(caption);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control->Widget());
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), told);
    QCOMPARE(accessible->text(QAccessible::Accelerator), accelerator);
}

void PreviewTest::shouldActOnAltLettersOfFileControls()
{
    const QByteArray text
        = "object F: TForm\n"
          "  object Text: TStaticText\n"
          "    Width = 90\n    Height = 20\n    Caption = '&Static'\n"
          "  end\n"
          "  object Check: TCheckBox\n"
          "    Top = 30\n    Width = 90\n    Height = 20\n    Caption = 'Check'\n"
          "  end\n"
          "  object Speed: TSpeedButton\n"
          "    Top = 60\n    Width = 90\n    Height = 25\n    Caption = 'S&peed'\n"
          "  end\n"
          "end\n";
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("alt.lfm", text)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    auto *speed = preview.findChild<vcl::TSpeedButton *>("Speed");
    auto *check = preview.findChild<vcl::TCheckBox *>("Check");
    QSignalSpy pressed(speed, &QAbstractButton::clicked);
    QTest::keyClick(&preview, Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE(pressed.count(), 1);
    // A static text hands the focus to the control after it.
    QTest::keyClick(&preview, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(check->hasFocus());
}

void PreviewTest::shouldPaintAFormOfVeryManyControls()
{
    // Qt paints sibling widgets one level of recursion each, and a panel's
    // inside the recursion of the panel's siblings; this many on top of each
    // other, at two levels, would overflow the stack if all were shown.
    const int count = 40000;
    QByteArray labels;
    for (int i = 0; i < count / 2; ++i)
        labels += "  object L" + QByteArray::number(i)
            + ": TLabel\n    Left = 1\n    Top = 1\n    Width = 40\n"
              "    Height = 16\n    Caption = 'Label'\n  end\n";
    const QByteArray text = "object F: TForm\n  ClientWidth = 200\n  ClientHeight = 100\n" + labels
        + "  object P: TPanel\n    Left = 0\n    Top = 0\n    Width = 200\n    Height = 100\n"
        + labels + "  end\nend\n";
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("many.lfm", text)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QVERIFY(!preview.grab().isNull());
    Ttshortcut dialog;
    dialog.TargetForm = &preview;
    dialog.WalkKinds = Ttshortcut::Kinds::RealForms;
    dialog.ScanForm(false);
    QCOMPARE(dialog.textfeld->RowCount(), count + 1);
}

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
