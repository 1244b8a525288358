// A form file opened in a window: the dialog lists what the checker lists, with
// the same marks, on every file of the corpus; OK saves into the file, or keeps
// the dialog open when it cannot; Alt plus a letter reaches the file's controls.
#include "analysis.h"
#include "formfile/builder.h"
#include "formfile/preview.h"
#include "formfilesupport.h"
#include "testsupport.h"
#include "vcl/editctrls.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QRegularExpression>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <sys/stat.h>

using namespace formfile;
using namespace formfilesupport;

namespace {

// Turns a read error into an abort through qFatal, printing the error's text, so the std::get
// below always finds a FormFile. It returns a value, which the QVERIFY macros do not allow, and so
// can be used straight in a TFilePreview's constructor call.
FormFile ReadOrFail(const QString &path)
{
    auto read = Read(path);
    if (auto *error = std::get_if<FormError>(&read))
        qFatal("%s", qPrintable(error->Text()));
    return std::get<FormFile>(std::move(read));
}

// Rows come out as Toggle, Check and Sheet, and only Check has no letter. Autoassign therefore
// changes exactly one caption, and the tests predict the saved file by replacing 'Check' with
// '&Check'. The quotes belong to the searched text: without them the object's name and its class
// would be changed too.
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

// The class has no fields and no set-up or clean-up slots. Each test makes its own folder, preview
// and dialog, so a test can be run by itself or moved without touching the others.
class PreviewTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here. A slot whose name ends in _data
    // is not run as a test; it fills the table for the slot of the same name, which then runs once
    // for each row of it.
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
    void shouldShowTheFirstControlsOfALargeContainer();
    void shouldFillTheFormInAfterTheOptimizer();
    void shouldDrawTheFormAsTheFileDescribes_data();
    void shouldDrawTheFormAsTheFileDescribes();
    void shouldShowTheChosenRowsControl();
    void shouldShowWhereAMenuItemOrPanelButtonIs_data();
    void shouldShowWhereAMenuItemOrPanelButtonIs();
    void shouldShowMenusWithoutTakingTheKeyboard();
    void shouldMarkBothSidesOfARepeatedLetter();
    void shouldNameTheFileAndWhatWasSaved();
    void shouldOpenBesideTheFormAndGrow();
    void shouldOpenWideEnoughForItsColumns();
    void shouldCloseOnEscape();
    void shouldOpenAnotherFileInItsCodePage();
};

// Whether the dialog, scanning the form built from the file, lists what the
// file's walk lists, with the same marks, and assigns what --autoassign saves.
static bool DialogAgreesWithChecker(Ttshortcut &dialog, TFilePreview &preview)
{
    // The expected side comes from walking the file held by the preview, and the other side from
    // what the dialog shows. Three things are compared in turn: the rows with their marks, the
    // places, and the captions after autoassign. The result is returned instead of checked here,
    // so that the caller can say which file disagreed.
    const formfile::FormCaptions walked = formfile::WalkForm(preview.File());
    const std::vector<CaptionRow> &rows = walked.rows;
    preview.PrepareOptimizer(dialog);
    // The corpus test keeps one dialog for all its files while each preview dies at the end of its
    // turn. Clearing the callback leaves nothing in the dialog that could call into a preview that
    // is gone.
    dialog.AcceptCaptions = nullptr;

    std::vector<QString> captions;
    QStringList expected;
    for (const CaptionRow &row : rows)
        captions.push_back(row.caption);
    const std::vector<shortcuts::Mark> marks
        = shortcuts::Marks(shortcuts::Letters(captions), {}, walked.scopes);
    // Marks and rows run in parallel: marks[i] belongs to rows[i]. The number shown is i + 1,
    // because the dialog counts its rows from 1.
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString mark = shortcuts::MarkText(marks[i]);
        // The four texts go into one arg call, which puts them in together. Chained calls would
        // search text already put in, and a caption holding something like %3 would then be filled
        // in wrongly.
        expected << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(i + 1)
                        .arg(mark, rows[i].type, rows[i].name, rows[i].caption);
    }
    if (!testsupport::SameRows(testsupport::Rows(dialog), expected))
        return false;
    // The rows compared above carry number, mark, type, name and caption, but not the place. That
    // stands in column 5 and is compared on its own.
    QStringList places;
    for (const CaptionRow &row : rows)
        places << formfile::WhereText(row);
    if (testsupport::Column(dialog, 5) != places)
        return false;

    // AutoAssign reports only the rows it changes, so the expected list starts as the old captions
    // and is overwritten where there is an assignment. Assignment rows count from 1: row 3 goes to
    // assigned[2].
    std::vector<QString> assigned = captions;
    for (const shortcuts::Assignment &assignment :
         shortcuts::AutoAssign(captions, {}, walked.scopes))
        assigned[assignment.row - 1] = assignment.caption;
    // This rewrites the captions in column 4, so it has to come after the rows and marks have been
    // compared in their first state.
    dialog.autoassignClick(nullptr);
    return testsupport::Column(dialog, 4) == QStringList(assigned.begin(), assigned.end());
}

// Forms with structures that are easy to walk in two different ways, written out here so that they
// are tested without the corpus. B3 has no caption of its own and names the action Open, which the
// file declares only further down, so both walks must resolve a name that comes later in the file.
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
    // One dialog serves every file, so rows, marks or captions left over from the file before
    // would show up as a disagreement.
    Ttshortcut dialog;
    // Files that cannot be read are passed over below, so the number of compared files is checked
    // at the end. Otherwise a reader that began to refuse good files would only make this test
    // shorter, not make it fail.
    int compared = 0;
    for (const QString &path : CorpusFiles()) {
        auto read = Read(path);
        if (std::holds_alternative<FormError>(read))
            continue;
        TFilePreview preview(std::get<FormFile>(std::move(read)));
        // The path is the failure message, since the helper says no more than that something
        // differs.
        QVERIFY2(DialogAgreesWithChecker(dialog, preview), qPrintable(path));
        ++compared;
    }
    // All but the binary one.
    QCOMPARE(compared, CorpusFiles().size() - 1);
}

// Three openings of the same dialog on the same preview: OK with nothing changed, OK after
// autoassign, and OK after clearing all letters. Each starts from the state the one before it left
// in the file and the form.
void PreviewTest::shouldSaveOnOk()
{
    Folder folder;
    const QString path = folder.Write("small.lfm", SmallForm);
    TFilePreview preview(ReadOrFail(path));
    Ttshortcut dialog;
    // OpenOptimizer returns only once the dialog is closed, so the steps to take inside it are
    // queued first. The timer fires in the event loop that runs while the dialog is open. The
    // other tests that open the optimizer work in the same way.
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(testsupport::Column(dialog, 4), (QStringList {"&Toggle", "Check", "&Sheet"}));
        dialog.OKBtn->click(); // nothing changed
    });
    preview.OpenOptimizer(dialog);
    // With no caption changed the file must keep its exact bytes, layout and line ends included.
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
    // Saving also updates the control in the open form, not only the file.
    QCOMPARE(preview.findChild<vcl::TCheckBox *>("Check")->Caption(), QStringLiteral("&Check"));

    // The next save starts from what was saved.
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.clearallClick(nullptr);
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    // Every & in this form marks a letter, so taking out all of them gives the cleared file. The
    // start is the text with '&Check', which shows that the second save was the base of the third.
    QByteArray cleared = expected;
    cleared.replace("&", "");
    QCOMPARE(folder.Bytes("small.lfm"), cleared);
}

void PreviewTest::shouldKeepTheDialogOpenWhenSavingFails_data()
{
    // The fault's name picks the branch in the test that causes it. The told column is only a part
    // of the message, looked for with contains, so the words around it may change.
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
    // The timer lives on the heap because this function returns before the first box is up. The
    // list `told` is held by reference, so it must outlive the last answer, while `answers` is the
    // lambda's own copy and is used up one by one.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answers, &told, first]() mutable {
        // Checked every 10 ms. While no message box is up, or it is not yet shown, the turn passes
        // without using an answer.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        told << box->text();
        // Runs before the click, for each box, so that a Retry already meets what it did. The box
        // has to have the button named by the next answer.
        if (first)
            first();
        box->button(answers.takeFirst())->click();
        // The timer is still sending the signal that runs this code, so it is deleted later, from
        // the event loop, and not on the spot.
        if (answers.isEmpty())
            timer->deleteLater();
    });
    timer->start();
}

// Each fault goes through the same course: autoassign, break the file, OK with Retry and then
// Cancel, check that nothing was lost or written, mend the file, OK again. The whole course runs
// inside one opening of the dialog.
void PreviewTest::shouldKeepTheDialogOpenWhenSavingFails()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);
    Folder folder;
    const QString path = folder.Write("small.lfm", SmallForm);
    // chmod is a system call and takes the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray native = QFile::encodeName(path);
    TFilePreview preview(ReadOrFail(path));
    Ttshortcut dialog;
    QStringList boxes;
    const QStringList autoassigned {"&Toggle", "&Check", "&Sheet"};
    QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.autoassignClick(nullptr);
        // The fault is made only now, after the preview has read the file and the dialog holds
        // work, so that it is the saving that meets it and not the reading.
        if (fault == "read-only") {
            QVERIFY(::chmod(native.constData(), 0444) == 0);
        } else if (fault == "deleted") {
            QVERIFY(QFile::remove(path));
        } else if (fault == "changed on disk") {
            // One more line end is enough: the form described is the same, but the bytes are no
            // longer those the preview read.
            folder.Write("small.lfm", SmallForm + "\n");
        } else if (fault == "replaced by a folder") {
            // The folder takes the file's own path, so the path still exists but can no longer be
            // written as a file.
            QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        }
        // Taken after the fault was made and compared after the failed tries. The folder must then
        // be just as the fault left it, with no half-written or extra file beside it.
        const QStringList state = FolderState(folder.dir.path());
        // Retry while the fault lasts fails again; Cancel goes back to the dialog.
        AnswerMessageBoxes({QMessageBox::Retry, QMessageBox::Cancel}, boxes);
        // The click returns after both boxes have been answered, which is why their number can be
        // checked on the very next line.
        dialog.OKBtn->click();
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.front().contains(told), qPrintable(boxes.front()));
        // The Retry meets the same fault and so must give the same message again.
        QCOMPARE(boxes.back(), boxes.front());
        // Gives a dialog that was about to close the time to do so. Without the wait, the check
        // that it is still visible could pass too early.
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
            // For the file that was deleted, changed or replaced, mending means writing the first
            // bytes again. In the changed case this shows that a file written anew with the same
            // content is not taken as changed.
            if (fault == "replaced by a folder")
                QVERIFY(QDir().rmdir(path));
            folder.Write("small.lfm", SmallForm);
        }
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(!dialog.isVisible());
    // Still the two boxes from before: the OK after the mending asked nothing.
    QCOMPARE(boxes.size(), 2);
    QByteArray expected = SmallForm;
    expected.replace("'Check'", "'&Check'");
    QCOMPARE(folder.Bytes("small.lfm"), expected);
    QCOMPARE(preview.findChild<vcl::TCheckBox *>("Check")->Caption(), QStringLiteral("&Check"));
}

// The counterpart of the test above: here the fault is gone by the time Retry is clicked, so the
// one OK click ends in a save and a closed dialog.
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
        // Set after the dialog has read its rows and before OK, so the first try to save fails and
        // brings up the message.
        QVERIFY(::chmod(native.constData(), 0444) == 0);
        // The user makes the file writable while the message is up.
        AnswerMessageBoxes({QMessageBox::Retry}, boxes,
                           [&] { QVERIFY(::chmod(native.constData(), 0644) == 0); });
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(!dialog.isVisible());
    // One box only: the Retry saved, and no second message came up.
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
    // Letters with Alt work as shortcuts of the active window, so the key is sent only once the
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    auto *toggle = preview.findChild<vcl::TToggleBox *>("Toggle");
    QVERIFY(toggle);
    QTest::keyClick(&preview, Qt::Key_T, Qt::AltModifier);
    // The check is repeated for a while, because the toggle box need not change before the key
    // call returns.
    QTRY_VERIFY(toggle->isChecked());
}

void PreviewTest::shouldTellAScreenReaderTheFileControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // The role is kept as a plain int and compared as one, which is why the test turns the
    // control's role into an int as well.
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("accelerator");
    // Covers both uses of the sign in one caption: & before t marks the letter and is not read
    // out, while && stands for one real &. "Sta&tic && more" is thus told as "Static & more" with
    // T as its letter. The shortcut is built through QKeySequence, since its native text differs
    // between platforms.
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
    // The controls have no captions in the file. Each gets its caption later through SetCaption,
    // so the test covers a caption changed on a live control and not one read while building.
    const QByteArray text
        = "object F: TForm\n  object Text: TStaticText\n    Width = 90\n    Height = 20\n"
          "  end\n  object Toggle: TToggleBox\n    Top = 30\n    Width = 90\n    Height = 25\n"
          "  end\n  object Speed: TSpeedButton\n    Top = 60\n    Width = 90\n    Height = 25\n"
          "  end\nend\n";
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("a11y.lfm", text)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // The child is found as a QWidget by its name, and the dynamic_cast then crosses to the
    // TControl side of the same object, where SetCaption and Widget are. A control of another kind
    // would give null and stop at the next check.
    auto *control = dynamic_cast<vcl::TControl *>(preview.findChild<QWidget *>(name));
    QVERIFY(control);
    control->SetCaption(caption);
    // Set while no screen reader listens, the caption is described to no one;
    // one that starts afterwards hears it, and every other control.
    QAccessibleInterface *unheard = QAccessible::queryAccessibleInterface(control->Widget());
    // Either no interface at all or one that is not valid will do: both mean that nothing was
    // described while no one listened.
    QVERIFY(!unheard || !unheard->isValid());
    // From here until the end of the test a screen reader counts as listening. The order matters:
    // the caption is set before this line, so what is read below cannot come from a notice sent at
    // the time of the change.
    const testsupport::ScreenReader reader;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control->Widget());
    QVERIFY(accessible);
    QVERIFY(accessible->isValid());
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), told);
    QCOMPARE(accessible->text(QAccessible::Accelerator), accelerator);
    // The other controls never had SetCaption called in this test, so they show that starting the
    // reader covers the whole form and not just the control under test.
    for (vcl::TControl *other : vcl::ChildControls(&preview)) {
        QAccessibleInterface *told = QAccessible::queryAccessibleInterface(other->Widget());
        QVERIFY2(told && told->isValid() && told->role() != QAccessible::NoRole,
                 qPrintable(other->Name()));
    }
}

// Two kinds of control that do not take part in Alt letters in the plain way: a speed button,
// which is clicked by its letter, and a static text, which cannot act itself and passes the focus
// on.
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
    // Exactly one click: a letter handled twice would be counted as two.
    QTRY_COMPARE(pressed.count(), 1);
    // A static text hands the focus to the control after it.
    QTest::keyClick(&preview, Qt::Key_S, Qt::AltModifier);
    // Check has no letter of its own, so it can have the focus here only because the static text
    // before it passed it on.
    QTRY_VERIFY(check->hasFocus());
}

// A container that holds more than the preview shows is made all the same,
// with its first controls in file order, as many as are shown in all; its
// pages all have their tabs.
void PreviewTest::shouldShowTheFirstControlsOfALargeContainer()
{
    // Three sheets of 6000 labels each make 18000, numbered through from L0 to L17999. Because the
    // numbers run on over the sheets, a label's name tells its place in file order.
    QByteArray text = "object F: TForm\n  ClientWidth = 400\n  ClientHeight = 300\n"
                      "  object Pages: TPageControl\n    Width = 400\n    Height = 300\n";
    for (int sheet = 0; sheet < 3; ++sheet) {
        text += "    object S" + QByteArray::number(sheet) + ": TTabSheet\n";
        for (int i = 0; i < 6000; ++i)
            text += "      object L" + QByteArray::number(sheet * 6000 + i)
                + ": TLabel\n        Width = 40\n        Height = 16\n"
                  "        Caption = 'Label'\n      end\n";
        text += "    end\n";
    }
    text += "  end\nend\n";
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("large.lfm", text)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *pages = preview.findChild<vcl::TPageControl *>("Pages");
    QVERIFY(pages);
    // The third sheet gets none of its labels made, yet its tab must be there.
    QCOMPARE(pages->Pages().Count(), 3);
    // The page control itself and the first labels of its first two sheets.
    QCOMPARE(preview.findChildren<vcl::TLabel *>(QRegularExpression("^L\\d+$")).size(),
             MaxShownControls - 1);
    // The limit counts the page control as one, so the last label made is L9998. Those are all
    // 6000 of the first sheet, L0 to L5999, and 3999 of the second, L6000 to L9998.
    QVERIFY(preview.findChild<QWidget *>("L0"));
    QVERIFY(preview.findChild<QWidget *>("L9998"));
    QVERIFY(!preview.findChild<QWidget *>("L9999"));
}

void PreviewTest::shouldPaintAFormOfVeryManyControls()
{
    // Qt paints sibling widgets one level of recursion each, and a panel's
    // inside the recursion of the panel's siblings; this many on top of each
    // other, at two levels, would overflow the stack if all were shown.
    const int count = 40000;
    QByteArray labels;
    // The block holds 20000 labels and is used twice, once on the form and once in the panel, so
    // every name from L0 to L19999 occurs two times in the file. The checks on the saved text
    // further down depend on that.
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
    // Draws the whole form into a picture, so the painting is sure to happen here, whatever the
    // window system does with the window.
    QVERIFY(!preview.grab().isNull());
    // Only the controls shown are made: the first half's first labels. The
    // panel comes after them, so none of it is made.
    QCOMPARE(vcl::ChildControls(&preview).size(), size_t(MaxShownControls));
    QVERIFY(!preview.findChild<QWidget *>("P"));

    // Every row is listed all the same, from the file; a row past the shown
    // controls frames nothing and says why, and OK saves its caption.
    Ttshortcut dialog;
    // The status line as it stands before the optimizer opens. It has to come back word for word
    // once a row with a drawn control is chosen after one without.
    const QString keys = preview.StatusText();
    // Rows count from 1 and labels from 0, so row n up to 20000 is label L(n-1) on the form. Row
    // 15000 is on the form and not in the panel, but past the limit on shown controls.
    const int far = 15000; // L14999, on the form past the shown ones
    bool checked = false;
    QTimer::singleShot(0, [&] {
        // Closes the dialog when a check in this lambda fails and leaves it early; OpenOptimizer
        // would otherwise never return. After the OK at the end it does no harm, since the
        // captions have been saved by then.
        const auto close = qScopeGuard([&] { dialog.CancelBtn->click(); });
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // One more than the number of labels, for the heading in row 0. The panel has no caption
        // and takes no row.
        QCOMPARE(dialog.textfeld->RowCount(), count + 1);
        QCOMPARE(dialog.textfeld->Cells(3, far), QStringLiteral("L14999"));
        dialog.textfeld->SetRow(far);
        QVERIFY(!preview.Highlighted());
        QVERIFY(!preview.HighlightFrame()->isVisible());
        QVERIFY2(preview.StatusText().contains("L14999 (TLabel) is not drawn"),
                 qPrintable(preview.StatusText()));
        // A shown row frames its label, and the line says what it said before.
        dialog.textfeld->SetRow(2);
        QCOMPARE(preview.Highlighted(), preview.findChild<QWidget *>("L1"));
        QCOMPARE(preview.StatusText(), keys);
        // Row 40000, the second L19999 of the file. The first of that name, on the form, is row
        // 20000.
        dialog.textfeld->SetRow(count); // the panel's last label
        QVERIFY(!preview.Highlighted());
        QVERIFY(preview.StatusText().contains("is not drawn"));
        dialog.textfeld->SetCells(4, 2, QStringLiteral("&Near"));
        dialog.textfeld->SetCells(4, far, QStringLiteral("&Far"));
        dialog.textfeld->SetCells(4, count, QStringLiteral("&Last"));
        checked = true;
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    // A failed check inside the lambda leaves only the lambda. This stops the test itself, and
    // also catches a lambda that never ran.
    QVERIFY(checked);
    QCOMPARE(preview.StatusText(), QStringLiteral("3 captions saved to many.lfm"));
    const QByteArray saved = folder.Bytes("many.lfm");
    QCOMPARE(saved.count("Caption = '&Near'"), 1);
    QCOMPARE(saved.count("Caption = '&Far'"), 1);
    QCOMPARE(saved.count("Caption = '&Last'"), 1);
    // Names occur twice, so the place in the file decides. Standing before the panel, the caption
    // went to the form's L14999 and not to the panel's.
    QVERIFY(saved.indexOf("'&Far'") < saved.indexOf("object P: TPanel"));
    // Found after the second and last L19999, so the panel's label was changed, although no
    // control was ever made for it.
    QVERIFY(saved.indexOf("'&Last'") > saved.lastIndexOf("object L19999: TLabel"));
    QCOMPARE(preview.findChild<vcl::TLabel *>("L1")->Caption(), QStringLiteral("&Near"));
}

namespace {

// Controls of most kinds and places: on the form, in a panel and a group box,
// on pages, one hidden, and a menu.
const QByteArray FillingForm
    = "object F: TForm\n  ClientWidth = 320\n  ClientHeight = 200\n  Menu = Main\n"
      "  object Hidden: TLabel\n    Left = 4\n    Top = 180\n    Caption = '&Hidden'\n"
      "    Visible = False\n  end\n"
      "  object Free: TLabel\n    Left = 200\n    Top = 180\n    Caption = '&Free'\n  end\n"
      "  object P: TPanel\n    Left = 0\n    Top = 0\n    Width = 160\n    Height = 80\n"
      "    object Check: TCheckBox\n      Left = 8\n      Top = 8\n      Width = 90\n"
      "      Height = 20\n      Caption = 'Check'\n    end\n  end\n"
      "  object G: TGroupBox\n    Left = 160\n    Top = 0\n    Width = 160\n"
      "    Height = 80\n    Caption = '&Group'\n"
      "    object Radio: TRadioButton\n      Left = 8\n      Top = 20\n      Width = 90\n"
      "      Height = 20\n      Caption = '&Radio'\n    end\n  end\n"
      "  object Pages: TPageControl\n    Left = 0\n    Top = 80\n    Width = 320\n"
      "    Height = 100\n"
      "    object One: TTabSheet\n      Caption = '&One'\n"
      "      object L1: TLabel\n        Left = 8\n        Top = 8\n        Caption = '&Name'\n"
      "      end\n    end\n"
      "    object Two: TTabSheet\n      Caption = '&Two'\n"
      "      object L2: TLabel\n        Left = 8\n        Top = 8\n        Caption = 'Other'\n"
      "      end\n    end\n  end\n"
      "  object Main: TMainMenu\n    object File: TMenuItem\n      Caption = '&File'\n"
      "    end\n  end\n"
      "end\n";

// Finds a row by the object name in column 3, starting at row 1 because row 0 is the heading. The
// first match wins, so names should be unique in the form used. Returns -1 when no row has the
// name.
qint32 RowNamed(Ttshortcut &dialog, const QString &name)
{
    for (qint32 row = 1; row < dialog.textfeld->RowCount(); ++row) {
        if (dialog.textfeld->Cells(3, row) == name)
            return row;
    }
    return -1;
}

} // namespace

// As the program opens a file: the optimizer first, the form's controls made
// after it is drawn. The form ends as it would have been made at once, the
// cursor's row framed; OK before the controls are all made saves and shows
// the captions all the same.
void PreviewTest::shouldFillTheFormInAfterTheOptimizer()
{
    Folder folder;
    const QString path = folder.Write("fill.lfm", FillingForm);
    // The form made in the ordinary way is the measure for the one filled in later: same file,
    // same window size, same picture.
    TFilePreview atOnce(ReadOrFail(path));
    atOnce.show();
    QVERIFY(QTest::qWaitForWindowExposed(&atOnce));

    TFilePreview later(ReadOrFail(path), TFilePreview::ControlsMade::OnceOptimizerDrawn);
    // Until the optimizer has been opened there are no controls at all, only the window.
    QVERIFY(later.Building());
    QVERIFY(vcl::ChildControls(&later).empty());
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    Ttshortcut dialog;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const auto close = qScopeGuard([&] { dialog.CancelBtn->click(); });
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The rest of the controls are made by the event loop while the dialog is open, so the
        // test waits for the building to end before it looks for any of them.
        QTRY_VERIFY(!later.Building());
        // The cursor's row was chosen before its control existed. The frame must therefore be set
        // once the control has been made, without the row being chosen again.
        const QWidget *first = later.findChild<QWidget *>(dialog.textfeld->Cells(3, 1));
        QVERIFY(first);
        QCOMPARE(later.Highlighted(), first);
        QVERIFY(later.HighlightFrame()->isVisible());
        checked = true;
    });
    later.OpenOptimizer(dialog);
    QVERIFY(checked);
    QCOMPARE(later.size(), atOnce.size());
    for (const QWidget *made : atOnce.findChildren<QWidget *>()) {
        // Qt's own inner widgets and those without a name cannot be matched between the two forms,
        // so only named controls are compared one by one. The picture below covers the rest.
        if (made->objectName().isEmpty() || !dynamic_cast<const vcl::TControl *>(made))
            continue;
        const QWidget *same = later.findChild<QWidget *>(made->objectName());
        QVERIFY2(same, qPrintable(made->objectName()));
        // Asks whether the control would be seen if the form were. That covers the control with
        // Visible = False and the page that is not in front, and it does not depend on the windows
        // themselves being on screen.
        QCOMPARE(same->isVisibleTo(&later), made->isVisibleTo(&atOnce));
        QCOMPARE(same->geometry(), made->geometry());
    }
    // The optimizer is closed by now and its frame gone, so even a mark left behind on the later
    // form would make the pictures differ.
    QCOMPARE(later.grab().toImage(), atOnce.grab().toImage());

    // OK at once: the controls are made first, then shown with the captions.
    TFilePreview early(ReadOrFail(path), TFilePreview::ControlsMade::OnceOptimizerDrawn);
    Ttshortcut other;
    bool wasBuilding = false;
    QTimer::singleShot(0, [&] {
        const auto close = qScopeGuard([&] { other.CancelBtn->click(); });
        // Kept in a variable and checked after the dialog has closed. There is no wait before this
        // line, unlike above, so the lambda gets in while the controls are still to be made.
        wasBuilding = early.Building();
        // The table is filled from the file, so captions can be edited before their controls
        // exist. OK then has to bring the new captions to controls that it first has to finish.
        other.textfeld->SetCells(4, RowNamed(other, "Check"), QStringLiteral("&Check"));
        other.textfeld->SetCells(4, RowNamed(other, "L2"), QStringLiteral("&Other"));
        other.OKBtn->click();
    });
    early.OpenOptimizer(other);
    QVERIFY(wasBuilding);
    QVERIFY(!early.Building());
    QCOMPARE(early.StatusText(), QStringLiteral("2 captions saved to fill.lfm"));
    QVERIFY(folder.Bytes("fill.lfm").contains("Caption = '&Check'"));
    QCOMPARE(early.findChild<vcl::TCheckBox *>("Check")->Caption(), QStringLiteral("&Check"));
    QCOMPARE(early.findChild<vcl::TLabel *>("L2")->Caption(), QStringLiteral("&Other"));
}

// One object in a form, and what the control built from it shows: a property
// of the built widget read as text, so one table holds every preview rule.
void PreviewTest::shouldDrawTheFormAsTheFileDescribes_data()
{
    // The object text is put inside a form of 300 x 200. The look column says which property to
    // read from the built widget, and expected is that property as text. A new rule needs only a
    // new row, as long as an existing look can show it.
    QTest::addColumn<QByteArray>("objects");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("look");
    QTest::addColumn<QString>("expected");
    // Ends without its closing "end", so that each row can add properties before closing the
    // object. The width of 30 is too small for the caption on purpose: growing, keeping the width
    // and wrapping all give different results.
    const QByteArray longLabel = "  object L: TLabel\n    Left = 10\n    Top = 4\n    Width = 30\n"
                                 "    Height = 15\n    Caption = 'Profile to &Build'\n";
    QTest::newRow("AutoSize label grows to its caption") << longLabel + "  end\n"
                                                         << "L"
                                                         << "fits caption"
                                                         << "true";
    QTest::newRow("label without AutoSize keeps its width")
        << longLabel + "    AutoSize = False\n  end\n"
        << "L"
        << "geometry"
        << "10,4 30x15";
    QTest::newRow("WordWrap label wraps within its width")
        << longLabel + "    WordWrap = True\n  end\n"
        << "L"
        << "wrapped"
        << "true";
    QTest::newRow("AutoSize check box grows to its caption")
        << QByteArray("  object C: TCheckBox\n    Width = 20\n    Height = 19\n"
                      "    AutoSize = True\n    Caption = 'A rather long caption'\n  end\n")
        << "C"
        << "fits hint"
        << "true";
    QTest::newRow("bold label is bold")
        << longLabel + "    Font.Style = [fsBold]\n    ParentFont = False\n  end\n"
        << "L"
        << "font"
        << "bold";
    QTest::newRow("italic underlined label")
        << longLabel + "    Font.Style = [fsItalic, fsUnderline]\n  end\n"
        << "L"
        << "font"
        << "italic underline";
    QTest::newRow("negative Font.Height is the characters' pixels")
        << longLabel + "    Font.Height = -20\n  end\n"
        << "L"
        << "pixels"
        << "20";
    // There are 72 points to an inch, so 12 points at 96 dots per inch are 12 * 96 / 72 = 16
    // pixels.
    QTest::newRow("Font.Size is points at 96 dpi") << longLabel + "    Font.Size = 12\n  end\n"
                                                   << "L"
                                                   << "pixels"
                                                   << "16";
    // Both the panel and the label inside it are left open, so a row using this text has to add
    // two closing "end" lines. The label sets no font style, and any italic seen on it comes from
    // the panel.
    const QByteArray italicPanel
        = "  object P: TPanel\n    Width = 200\n    Height = 60\n    Font.Style = [fsItalic]\n"
          "    object Inner: TLabel\n      Caption = 'x'\n";
    QTest::newRow("ParentFont takes the container's font") << italicPanel + "    end\n  end\n"
                                                           << "Inner"
                                                           << "font"
                                                           << "italic";
    // The empty text means none of the three styles: the panel's italic did not reach the label.
    QTest::newRow("ParentFont = False keeps its own")
        << italicPanel + "      ParentFont = False\n    end\n  end\n"
        << "Inner"
        << "font"
        << "";
    QTest::newRow("hidden control is not shown")
        << QByteArray("  object B: TButton\n    Width = 75\n    Visible = False\n  end\n") << "B"
        << "shown"
        << "false";
    QTest::newRow("panel is raised by default")
        << QByteArray("  object P: TPanel\n    Width = 90\n    Height = 40\n  end\n") << "P"
        << "frame"
        << "1";
    QTest::newRow("bvNone panel has no frame")
        << QByteArray("  object P: TPanel\n    Width = 90\n    Height = 40\n"
                      "    BevelOuter = bvNone\n  end\n")
        << "P"
        << "frame"
        << "0";
    // The frame adds up from the outside in: 1 for the border, 2 for the outer bevel and 2 for the
    // inner one make 5. The outer bevel is not in the text, being there by default as the plain
    // panel above shows.
    QTest::newRow("both bevels and a border")
        << QByteArray("  object P: TPanel\n    Width = 90\n    Height = 40\n"
                      "    BevelInner = bvLowered\n    BevelWidth = 2\n"
                      "    BorderStyle = bsSingle\n  end\n")
        << "P"
        << "frame"
        << "5";
    QTest::newRow("edit shows its text")
        << QByteArray("  object E: TEdit\n    Width = 90\n    Text = 'Hallo & Co'\n  end\n") << "E"
        << "text"
        << "Hallo & Co";
    // The text before the bar is what the box shows, the rest its items. Choosing the second item
    // makes sure that the Text property decides and not simply the first item.
    QTest::newRow("combo box shows its text")
        << QByteArray("  object C: TComboBox\n    Width = 90\n    Items.Strings = (\n"
                      "      'one'\n      'two'\n    )\n    Text = 'two'\n  end\n")
        << "C"
        << "text"
        << "two|one,two";
    QTest::newRow("memo shows its lines")
        << QByteArray("  object M: TMemo\n    Width = 90\n    Lines.Strings = (\n"
                      "      'first'\n      'second'\n    )\n  end\n")
        << "M"
        << "text"
        << "first\nsecond";
    // The file writes an editor inline, with its subcomponents: still an editor.
    QTest::newRow("inline editor shows its lines")
        << QByteArray("  inline Ed: TSynEdit\n    Width = 90\n    Height = 40\n"
                      "    Lines.Strings = (\n      'code'\n    )\n"
                      "    inline TSynGutterPartList\n      object TSynGutterMarks\n"
                      "        Width = 24\n      end\n    end\n  end\n")
        << "Ed"
        << "text"
        << "code";
    QTest::newRow("list box shows its items")
        << QByteArray("  object Li: TListBox\n    Width = 90\n    Items.Strings = (\n"
                      "      'a'\n      'b'\n    )\n  end\n")
        << "Li"
        << "text"
        << "a,b";
    // Four boxes of 50 x 20 the file placed anywhere, two to a line.
    QByteArray boxes;
    for (int i = 1; i <= 4; ++i)
        boxes += "    object B" + QByteArray::number(i)
            + ": TCheckBox\n      Left = 99\n      Top = 99\n      Width = 50\n      Height = 20\n"
              "      AutoSize = False\n    end\n";
    // No bevel, so the whole 200 x 100 is there for the children and the sums come out even. The
    // edges take 6 at left and right and 4 at top and bottom; between the boxes are 10 across and
    // 3 down.
    const QByteArray sized
        = "  object P: TPanel\n    Width = 200\n    Height = 100\n    BevelOuter = bvNone\n"
          "    ChildSizing.LeftRightSpacing = 6\n    ChildSizing.TopBottomSpacing = 4\n"
          "    ChildSizing.HorizontalSpacing = 10\n    ChildSizing.VerticalSpacing = 3\n"
          "    ChildSizing.ControlsPerLine = 2\n";
    // The fourth box is second in the second line: x = 6 + 50 + 10 = 66 and y = 4 + 20 + 3 = 27.
    // The 99,99 from the file must not matter.
    QTest::newRow("ChildSizing lays out left to right")
        << sized + "    ChildSizing.Layout = cclLeftToRightThenTopToBottom\n" + boxes + "  end\n"
        << "B4"
        << "geometry"
        << "66,27 50x20";
    // Going down first, the second box stands below the first: x stays at 6 and y is 4 + 20 + 3 =
    // 27. In the other direction it would be at 66,4.
    QTest::newRow("ChildSizing lays out top to bottom")
        << sized + "    ChildSizing.Layout = cclTopToBottomThenLeftToRight\n" + boxes + "  end\n"
        << "B2"
        << "geometry"
        << "6,27 50x20";
    // Of the 200, 12 go to the edges and 10 to the gap, which leaves 178, or 89 for each of two
    // boxes. The second then starts at 6 + 89 + 10 = 105. The height stays at 20, since only the
    // width is enlarged.
    QTest::newRow("ChildSizing enlarges children equally") << sized
            + "    ChildSizing.Layout = cclLeftToRightThenTopToBottom\n"
              "    ChildSizing.EnlargeHorizontal = crsHomogenousChildResize\n"
            + boxes + "  end\n"
                                                           << "B2"
                                                           << "geometry"
                                                           << "105,4 89x20";
    // Of the 100, 8 go to the edges and 40 to two lines of boxes, so the gap between them grows
    // from 3 to 52. The third box, first in the second line, lands at y = 4 + 20 + 52 = 76 and
    // keeps its size.
    QTest::newRow("ChildSizing enlarges the space between") << sized
            + "    ChildSizing.Layout = cclLeftToRightThenTopToBottom\n"
              "    ChildSizing.EnlargeVertical = crsHomogenousSpaceResize\n"
            + boxes + "  end\n"
                                                            << "B3"
                                                            << "geometry"
                                                            << "6,76 50x20";
}

void PreviewTest::shouldDrawTheFormAsTheFileDescribes()
{
    QFETCH(QByteArray, objects);
    QFETCH(QString, name);
    QFETCH(QString, look);
    QFETCH(QString, expected);
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write(
        "look.lfm",
        "object F: TForm\n  ClientWidth = 300\n  ClientHeight = 200\n" + objects + "end\n")));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *widget = preview.findChild<QWidget *>(name);
    QVERIFY(widget);
    const QRect bounds = widget->geometry();
    QString seen;
    if (look == "geometry") {
        seen = QStringLiteral("%1,%2 %3x%4")
                   .arg(bounds.x())
                   .arg(bounds.y())
                   .arg(bounds.width())
                   .arg(bounds.height());
    } else if (look == "fits caption") {
        auto *label = qobject_cast<QLabel *>(widget);
        // Measured as a caption with a marked letter, so the & adds nothing to the width. A label
        // that counted it would come out too wide.
        const int text = label->fontMetrics().size(Qt::TextShowMnemonic, label->text()).width();
        // The left edge is checked as well: the label has to grow to the right and stay at the 10
        // given in the file.
        seen = bounds.width() == text && bounds.x() == 10 ? "true" : "false";
    } else if (look == "wrapped") {
        auto *label = qobject_cast<QLabel *>(widget);
        // The width must stay as given while the height passes two lines, since at 30 pixels the
        // caption's three words do not fit on fewer than three.
        seen = bounds.width() == 30 && bounds.height() > 2 * label->fontMetrics().height()
            ? "true"
            : "false";
    } else if (look == "fits hint") {
        seen = bounds.width() == widget->sizeHint().width() ? "true" : "false";
    } else if (look == "font") {
        const QFont font = widget->font();
        // Always collected in the order bold, italic, underline, whatever the order in the file,
        // so the expected text has to use that order. No style gives an empty text.
        QStringList styles;
        if (font.bold())
            styles << "bold";
        if (font.italic())
            styles << "italic";
        if (font.underline())
            styles << "underline";
        seen = styles.join(' ');
    } else if (look == "pixels") {
        // Qt gives -1 here for a font sized in points, so this also shows that the size was set in
        // pixels.
        seen = QString::number(widget->font().pixelSize());
    } else if (look == "shown") {
        seen = widget->isVisible() ? "true" : "false";
    } else if (look == "frame") {
        // The distance from the widget's edge to its inside, which is the width of the whole frame
        // on one side.
        seen = QString::number(qobject_cast<QFrame *>(widget)->contentsRect().left());
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        // The look "text" has no branch by name: it ends up here, and the kind of widget decides
        // how its text is read. A widget of none of these kinds leaves the text empty, and the
        // comparison then fails.
        seen = edit->text();
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        seen = combo->currentText() + '|' + items.join(',');
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        seen = memo->toPlainText();
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        seen = items.join(',');
    }
    QCOMPARE(seen, expected);
}

namespace {

// Two sheets of a page control, a label on each, and a hidden one.
const QByteArray PagedForm = "object F: TForm\n"
                             "  ClientWidth = 300\n"
                             "  ClientHeight = 160\n"
                             "  Caption = 'Paged & Co'\n"
                             "  object Pages: TPageControl\n"
                             "    Left = 0\n    Top = 0\n    Width = 300\n    Height = 160\n"
                             "    object One: TTabSheet\n"
                             "      Caption = '&One'\n"
                             "      object L1: TLabel\n"
                             "        Left = 8\n        Top = 8\n        Caption = '&Name'\n"
                             "      end\n"
                             "    end\n"
                             "    object Two: TTabSheet\n"
                             "      Caption = '&Two'\n"
                             "      object L2: TLabel\n"
                             "        Left = 20\n        Top = 30\n        Caption = 'Other'\n"
                             "      end\n"
                             "      object L3: TLabel\n"
                             "        Left = 20\n        Top = 60\n        Caption = '&Nix'\n"
                             "        Visible = False\n"
                             "      end\n"
                             "    end\n"
                             "  end\n"
                             "end\n";

} // namespace

// Choosing a row has to bring the control's page to the front, frame the control and leave
// everything else as it is. The optimizer's table drives the first part; the last two forms are
// driven by calling ShowRow directly.
void PreviewTest::shouldShowTheChosenRowsControl()
{
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("paged.lfm", PagedForm)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *pages = preview.findChild<vcl::TPageControl *>("Pages");
    auto *other = preview.findChild<QWidget *>("L2");
    auto *hidden = preview.findChild<QWidget *>("L3");
    Ttshortcut dialog;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        // Closed however the checks end, so a failure cannot hang the test.
        const auto close = qScopeGuard([&] { dialog.CancelBtn->click(); });
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Rows: the sheets One and Two, then L1, L2, L3. The keyboard moves the
        // cursor as a click does.
        dialog.textfeld->setFocus();
        dialog.textfeld->SetRow(3);
        QTest::keyClick(dialog.textfeld.get(), Qt::Key_Down);
        QCOMPARE(dialog.textfeld->Selection().Top, 4);
        QCOMPARE(pages->PageIndex(), 1);
        QCOMPARE(preview.Highlighted(), other);
        // Fetched once and used for the later rows too: the frame is one widget that is moved
        // about, not a new one for each row.
        const QWidget *frame = preview.HighlightFrame();
        QVERIFY(frame->isVisible());
        // The label's own position counts from its sheet, so it is turned into the form's
        // coordinates before it is compared with the frame, whose geometry is taken as lying in
        // the form.
        const QRect shown(other->mapTo(&preview, QPoint(0, 0)), other->size());
        QVERIFY(frame->geometry().contains(shown));
        // Makes sure that the frame is a close fit. It holds the control, but drawn in by 4 pixels
        // on each side it no longer does, so a frame around the whole page would fail.
        QVERIFY(!frame->geometry().adjusted(4, 4, -4, -4).contains(shown));
        // The frame takes no clicks and moves no control.
        QVERIFY(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(other->geometry().topLeft(), QPoint(20, 30));

        dialog.textfeld->SetRow(3); // L1, back on the first sheet
        QCOMPARE(pages->PageIndex(), 0);
        QCOMPARE(preview.Highlighted(), preview.findChild<QWidget *>("L1"));
        // A hidden control still has its place framed.
        dialog.textfeld->SetRow(5);
        QCOMPARE(pages->PageIndex(), 1);
        QCOMPARE(preview.Highlighted(), hidden);
        QVERIFY(!hidden->isVisible());
        QVERIFY(frame->isVisible());
        // A sheet's row shows its sheet.
        dialog.textfeld->SetRow(2);
        QCOMPARE(pages->PageIndex(), 1);
        checked = true;
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(checked);
    // Closing the dialog takes the frame away again.
    QVERIFY(!preview.HighlightFrame()->isVisible());

    // An entry of a group shows its own button.
    TFilePreview group(
        ReadOrFail(folder.Write("group.lfm",
                                "object F: TForm\n  object G: TRadioGroup\n    Width = 120\n"
                                "    Height = 80\n    Caption = '&Group'\n    Items.Strings = (\n"
                                "      'One'\n      '&Two'\n    )\n  end\nend\n")));
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    // Row 2 is the group's second entry. What is framed is the entry's own button inside the
    // group, not the group as a whole.
    group.ShowRow(2);
    auto *button = qobject_cast<QAbstractButton *>(group.Highlighted());
    QVERIFY(button);
    QVERIFY2(button->text().contains("Two"), qPrintable(button->text()));
    // A tab set's entry frames its tab.
    TFilePreview tabs(ReadOrFail(
        folder.Write("tabs.lfm",
                     "object F: TForm\n  object T: TTabSet\n    Width = 200\n    Height = 24\n"
                     "    Tabs.Strings = (\n      'First'\n      'Second'\n    )\n  end\nend\n")));
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    auto *tabSet = tabs.findChild<vcl::TTabSet *>("T");
    tabs.ShowRow(2);
    // Unlike the group's entries, a tab is no widget of its own. The chosen control is therefore
    // the tab set, and only the frame's place tells which tab is meant.
    QCOMPARE(tabs.Highlighted(), tabSet);
    // A tab's rectangle counts from the tab set's corner and has to be moved to the form's
    // coordinates. Tabs count from 0, so row 2 is tab 1.
    const QRect second(tabSet->mapTo(&tabs, tabSet->tabRect(1).topLeft()),
                       tabSet->tabRect(1).size());
    QVERIFY(tabs.HighlightFrame()->geometry().contains(second));
    // The frame must not take in the whole tab set, or it would not show which tab is meant.
    QVERIFY(!tabs.HighlightFrame()->geometry().contains(tabSet->geometry()));
}

// Ten rows: two panel buttons, five items of the main menu and three of the popup menu. The memo
// names its menu as "popup" while the object is called "Popup", so the link between them is found
// only if upper and lower case do not matter. File has a submenu two levels down, Help has no menu
// at all.
const QByteArray MenuForm = "object F: TForm\n"
                            "  ClientWidth = 320\n"
                            "  ClientHeight = 160\n"
                            "  Menu = Main\n"
                            "  object Notes: TMemo\n"
                            "    Left = 8\n"
                            "    Top = 8\n"
                            "    Width = 150\n"
                            "    Height = 80\n"
                            "    PopupMenu = popup\n"
                            "  end\n"
                            "  object Buttons: TButtonPanel\n"
                            "    Left = 0\n"
                            "    Top = 120\n"
                            "    Width = 320\n"
                            "    Height = 40\n"
                            "    ShowButtons = [pbOK, pbCancel]\n"
                            "  end\n"
                            "  object Main: TMainMenu\n"
                            "    object FileItem: TMenuItem\n"
                            "      Caption = '&File'\n"
                            "      object OpenItem: TMenuItem\n"
                            "        Caption = '&Open'\n"
                            "      end\n"
                            "      object RecentItem: TMenuItem\n"
                            "        Caption = '&Recent'\n"
                            "        object OneItem: TMenuItem\n"
                            "          Caption = 'O&ne'\n"
                            "        end\n"
                            "      end\n"
                            "    end\n"
                            "    object HelpItem: TMenuItem\n"
                            "      Caption = '&Help'\n"
                            "    end\n"
                            "  end\n"
                            "  object Popup: TPopupMenu\n"
                            "    object CutItem: TMenuItem\n"
                            "      Caption = 'Cu&t'\n"
                            "    end\n"
                            "    object MoreItem: TMenuItem\n"
                            "      Caption = '&More'\n"
                            "      object DeepItem: TMenuItem\n"
                            "        Caption = '&Deep'\n"
                            "      end\n"
                            "    end\n"
                            "  end\n"
                            "end\n";

// The menus open on a form, from the bar's highlighted item or the popup menu
// shown: each one's active item, "" for a menu open with none; and a word when a
// menu is open off that way.
static QStringList MenuWay(const QWidget &form)
{
    QStringList way;
    const QMenu *open = nullptr;
    // A form may have no menu bar, which is why the bar is checked for null before its active item
    // is read.
    const auto *bar = form.findChild<QMenuBar *>();
    if (bar && bar->activeAction()) {
        way << bar->activeAction()->text();
        open = bar->activeAction()->menu();
    }
    // Only menus that are the form's direct children are looked at, which are the popup menus. One
    // that is open takes the place of the bar's menu as the start of the way.
    for (const QMenu *menu : form.findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
        if (menu->isVisible())
            open = menu;
    }
    int onTheWay = 0;
    // Goes from the open menu to its active item and on into that item's submenu, until an item
    // has none or it is not open. For row 6 the bar gives "&File", its menu "&Recent" and the
    // submenu "O&ne".
    for (; open && open->isVisible(); ++onTheWay) {
        const QAction *active = open->activeAction();
        way << (active ? active->text() : QString());
        open = active ? active->menu() : nullptr;
    }
    // Every open menu must have been passed on the way. One more than that, left open from an
    // earlier row for example, adds a word that no expected list has, and the comparison fails.
    const auto menus = form.findChildren<QMenu *>();
    if (std::count_if(menus.begin(), menus.end(),
                      [](const QMenu *menu) { return menu->isVisible(); })
        != onTheWay)
        way << QStringLiteral("(and more menus open)");
    return way;
}

void PreviewTest::shouldShowWhereAMenuItemOrPanelButtonIs_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<QString>("framed");
    // Rows: the panel's OK and Cancel, then File, Open, Recent, One, Help, then
    // the popup menu's Cut, More, Deep.
    QTest::newRow("a panel button") << 2 << QStringList() << "Buttons.CancelButton";
    // The empty text at the end stands for File's menu, which is open with no item chosen in it.
    QTest::newRow("a top item opens its menu") << 3 << QStringList {"&File", ""} << "";
    // Help has no items under it, so no menu opens and no empty text follows.
    QTest::newRow("a top item without a menu") << 7 << QStringList {"&Help"} << "";
    QTest::newRow("an item of a menu") << 4 << QStringList {"&File", "&Open"} << "";
    QTest::newRow("an item of a submenu") << 6 << QStringList {"&File", "&Recent", "O&ne"} << "";
    QTest::newRow("an item of a popup menu") << 8 << QStringList {"Cu&t"} << "";
    QTest::newRow("an item of a popup's submenu") << 10 << QStringList {"&More", "&Deep"} << "";
}

void PreviewTest::shouldShowWhereAMenuItemOrPanelButtonIs()
{
    QFETCH(int, row);
    QFETCH(QStringList, menus);
    QFETCH(QString, framed);
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("menus.lfm", MenuForm)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // Every other row shown before, so what this one shows does not depend on
    // where the preview comes from.
    for (int before = 1; before <= 10; ++before) {
        preview.ShowRow(before);
        // The row before may have left menus open or a button framed, and this call has to clear
        // them. When both numbers are the same it also shows that choosing a row twice changes
        // nothing.
        preview.ShowRow(row);
        QCOMPARE(MenuWay(preview), menus);
        // A menu row frames no control, so the chosen widget is null and its name counts as empty,
        // as in the table.
        QCOMPARE(preview.Highlighted() ? preview.Highlighted()->objectName() : QString(), framed);
        QCOMPARE(preview.HighlightFrame()->isVisible(), !framed.isEmpty());
    }
    // A popup menu pops up over the control it belongs to.
    if (row >= 8) {
        const QWidget *notes = preview.findChild<QWidget *>("Notes");
        // Looked for without a name among the form's direct children, as in the helper above, so
        // the menus of the bar are not found.
        const QMenu *popup = preview.findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(popup->pos(), notes->mapToGlobal(notes->rect().center()));
    }
    // While another program is in front the menus are closed, and they open
    // again when this one is.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    // The signal is sent by hand, so the test needs no second program and no real change of
    // window.
    QCOMPARE(MenuWay(preview), QStringList());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(MenuWay(preview), menus);
    // A row that is no menu's closes them.
    preview.ShowRow(1);
    QCOMPARE(MenuWay(preview), QStringList());
    QCOMPARE(preview.Highlighted()->objectName(), QStringLiteral("Buttons.OKButton"));
}

// The optimizer is modal and its table needs the keys, so the menus on the form behind it may only
// be shown, not opened as a user would open them. Afterwards they have to work as ordinary menus
// again.
void PreviewTest::shouldShowMenusWithoutTakingTheKeyboard()
{
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("menus.lfm", MenuForm)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *bar = preview.findChild<QMenuBar *>();
    Ttshortcut dialog;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const auto close = qScopeGuard([&] { dialog.CancelBtn->click(); });
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.textfeld->setFocus();
        // Row 6 is two menus deep, so several menus are open at once while the keyboard is
        // checked.
        dialog.textfeld->SetRow(6);
        QCOMPARE(MenuWay(preview), (QStringList {"&File", "&Recent", "O&ne"}));
        // No menu grabs the keyboard or the mouse: the table goes on taking
        // the keys, and the menus follow.
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(QApplication::activeWindow(), &dialog);
        QTest::keyClick(dialog.textfeld.get(), Qt::Key_Down);
        QCOMPARE(dialog.textfeld->Selection().Top, 7);
        // Going from row 6 to 7 closes the File menus; Help is highlighted and has none of its
        // own. One more Down, to row 8, changes from the bar to the popup menu.
        QCOMPARE(MenuWay(preview), QStringList {"&Help"});
        QTest::keyClick(dialog.textfeld.get(), Qt::Key_Down);
        QCOMPARE(MenuWay(preview), QStringList {"Cu&t"});
        checked = true;
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(checked);
    // Closing the dialog closes the menus, and they are menus again: the bar
    // opens one only when asked.
    QCOMPARE(MenuWay(preview), QStringList());
    QVERIFY(!bar->activeAction());
    // While a menu is only shown it may be another type of window. Each has to be a popup again
    // after the dialog is closed, or it would not take the mouse and keyboard when it is opened.
    for (const QMenu *menu : preview.findChildren<QMenu *>())
        QCOMPARE(menu->windowType(), Qt::Popup);
    // Opens File as a user would. It then has to be the active popup, which is what it must not be
    // while the optimizer is open.
    bar->setActiveAction(bar->actions().constFirst());
    QCOMPARE(QApplication::activePopupWidget(), bar->actions().constFirst()->menu());
    QApplication::activePopupWidget()->close();

    // Another file opened in the same window brings its own menus only.
    preview.Load(ReadOrFail(folder.Write("again.lfm", MenuForm)));
    // The second file has the same menus as the first, so any left over from it would double these
    // numbers.
    QCOMPARE(preview.findChildren<QMenuBar *>().size(), 1);
    QCOMPARE(vcl::Menus(&preview).size(), size_t(2));
}

void PreviewTest::shouldMarkBothSidesOfARepeatedLetter()
{
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("paged.lfm", PagedForm)));
    Ttshortcut dialog;
    // The dialog is set up by hand and never opened, so there is no event loop to care for and
    // each step can be checked straight after the call.
    dialog.TargetForm = &preview;
    dialog.WalkKinds = Ttshortcut::Kinds::RealForms;
    dialog.ShowFormFile("paged.lfm");
    dialog.ScanForm(false);
    // &Name (row 3) and &Nix (row 5) share N; row 4 has none.
    QCOMPARE(testsupport::Column(dialog, 1), (QStringList {"", "", "", "?", "=3"}));
    // The mark "=3" stands only on the later row, 5. The earlier one, row 3, has an empty mark and
    // is known as repeated only through IsRepeated and its hint.
    QVERIFY(dialog.IsRepeated(3));
    QVERIFY(!dialog.IsRepeated(5));
    QCOMPARE(dialog.MarkHint(3), QStringLiteral("repeated by row 5 \"&Nix\" (L3)"));
    QCOMPARE(dialog.MarkHint(5), QStringLiteral("repeats row 3 \"&Name\" (L1)"));
    QCOMPARE(dialog.MarkHint(1), QString());
    // The tooltip, also a screen reader's description of the cell; never markup.
    QAbstractItemModel *table = dialog.textfeld->model();
    // The table's model counts from 0 and has no heading row, so row 3 of the dialog is index 2
    // here. The column number is the same in both.
    QCOMPARE(table->data(table->index(2, 1), Qt::AccessibleDescriptionRole).toString(),
             dialog.MarkHint(3));
    // The tooltip is rich text, so quotes and & in a caption are written as entities; a caption
    // could otherwise be taken for markup. The style keeps its spaces and stops it from being
    // wrapped.
    QCOMPARE(table->data(table->index(2, 1), Qt::ToolTipRole).toString(),
             QStringLiteral("<p style=\"white-space:pre\">repeated by row 5 &quot;&amp;Nix&quot; "
                            "(L3)</p>"));
    // Only the mark's column has a tooltip; the name column of the same row gives none.
    QVERIFY(!table->data(table->index(2, 3), Qt::ToolTipRole).isValid());
    QCOMPARE(RepeatText(true, 12, "&Name", "Label5", "on page Location"),
             QStringLiteral("repeats row 12 \"&Name\" (Label5) on page Location"));
    // Both sides of the repeat share a colour; the missing letter has another,
    // a row without a mark none.
    const auto color = dialog.textfeld->CellColor;
    // The grid asks this function for a cell's colour, column first and then row. An invalid
    // colour means that the cell keeps the ordinary background.
    QVERIFY(color);
    QVERIFY(color(1, 3).isValid());
    QCOMPARE(color(1, 3), color(1, 5));
    QVERIFY(color(1, 4).isValid() && color(1, 4) != color(1, 3));
    QVERIFY(!color(1, 1).isValid());
    // Row 5 is one side of the repeat, but only its mark is coloured, not its caption.
    QVERIFY(!color(4, 5).isValid());
    // Mixed into the grid's own base colour: dark on a dark palette, so its
    // light text stays readable.
    QVERIFY(color(1, 3).lightness() > 128);
    QPalette dark = dialog.textfeld->palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dialog.textfeld->setPalette(dark);
    // The same copy of the function gives another colour now: it reads the grid's palette each
    // time it is asked and keeps none from before.
    QVERIFY(color(1, 3).lightness() < 100);
    QVERIFY(color(1, 3) != color(1, 4));
    dialog.textfeld->setPalette(QPalette());
    // Once the repeat goes, so do its partner's mark and tooltip.
    dialog.textfeld->SetRow(5);
    // Takes the letter from the cursor's row, which is row 5. Row 3 keeps its caption, yet its
    // hint and colour have to go, because both depend on the other row.
    dialog.noshortcutClick(nullptr);
    QVERIFY(!dialog.IsRepeated(3));
    QCOMPARE(dialog.MarkHint(3), QString());
    QVERIFY(!color(1, 3).isValid());
}

void PreviewTest::shouldNameTheFileAndWhatWasSaved()
{
    Folder folder;
    // One caption that Autoassign gives a letter.
    const QByteArray form = "object F: TForm\n"
                            "  Caption = 'Paged & Co'\n"
                            "  object C: TCheckBox\n"
                            "    Left = 8\n    Top = 8\n    Caption = 'Check'\n"
                            "  end\n"
                            "end\n";
    TFilePreview preview(ReadOrFail(folder.Write("paged.lfm", form)));
    // The & in a form's title marks no letter and has to stay. A form without a caption is named
    // by its file alone, as the one loaded further down shows.
    QCOMPARE(preview.windowTitle(), QStringLiteral("Paged & Co \u2013 paged.lfm"));
    QVERIFY2(preview.StatusText().contains("Any key: optimizer"), qPrintable(preview.StatusText()));
    Ttshortcut dialog;
    QString title;
    QTimer::singleShot(0, [&] {
        // Read while the dialog is open and compared after it has closed, so a wrong title cannot
        // leave the dialog open.
        title = dialog.windowTitle();
        dialog.autoassignClick(nullptr);
        dialog.OKBtn->click();
    });
    preview.OpenOptimizer(dialog);
    QCOMPARE(title, QStringLiteral("Quellmar \u2013 paged.lfm"));
    // One caption is told in the singular; the direct call further down covers the plural.
    QCOMPARE(preview.StatusText(), QStringLiteral("1 caption saved to paged.lfm"));
    const testsupport::ScreenReader reader;
    // A screen reader reads the status line as it stands.
    QAccessibleInterface *status
        = QAccessible::queryAccessibleInterface(preview.findChild<QWidget *>("status"));
    QVERIFY(status);
    QCOMPARE(status->text(QAccessible::Name), preview.StatusText());
    QCOMPARE(SavedText(13, "findreplacedialog.lfm"),
             QStringLiteral("13 captions saved to findreplacedialog.lfm"));
    // Another file, as Ctrl+O opens it, takes the form's place and its title.
    preview.Load(ReadOrFail(folder.Write("small.lfm", SmallForm)));
    QCOMPARE(preview.windowTitle(), QStringLiteral("small.lfm"));
    QVERIFY(!preview.findChild<QWidget *>("L1"));
    QVERIFY(preview.findChild<QWidget *>("Toggle"));
    QVERIFY2(preview.StatusText().contains("Any key: optimizer"), qPrintable(preview.StatusText()));
    // Row 2 is now the second row of the new file, so the rows were replaced along with the
    // controls.
    preview.ShowRow(2);
    QCOMPARE(preview.Highlighted(), preview.findChild<QWidget *>("Check"));
}

void PreviewTest::shouldOpenBesideTheFormAndGrow()
{
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("paged.lfm", PagedForm)));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    Ttshortcut dialog;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        const auto close = qScopeGuard([&] { dialog.CancelBtn->click(); });
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Side by side where the screen has room for both.
        const QRect screen = preview.screen()->availableGeometry();
        // On a screen too narrow for both windows they have to overlap, so the check is left out
        // there. The dialog's upper left corner must be on the screen in either case.
        if (preview.frameGeometry().width() + dialog.frameGeometry().width() < screen.width())
            QVERIFY(!dialog.frameGeometry().intersects(preview.frameGeometry()));
        QVERIFY(screen.contains(dialog.frameGeometry().topLeft()));
        const int columns = dialog.textfeld->ColCount();
        QCOMPARE(columns, 6);
        const int where = dialog.textfeld->ColWidths(5);
        // At this size the grid runs from 12 to 593 across, and the buttons stand at 604, to the
        // right of it. Growing the dialog gives the room to the grid and moves the buttons.
        dialog.resize(705, 387);
        QCOMPARE(dialog.textfeld->geometry(), QRect(12, 12, 581, 365));
        QCOMPARE(dialog.OKBtn->x(), 604);
        QCOMPARE(dialog.wholeform->x(), 604);
        // The Caption column, not the Where column after it, reaches the
        // grid's right edge.
        QCOMPARE(dialog.textfeld->ColWidths(5), where);
        // The Where column has kept its width, so the sum can match the new width only if the room
        // went to another column. Equal also means no empty strip at the right and no sideways
        // scrolling.
        int sum = 0;
        for (int c = 0; c < columns; ++c)
            sum += dialog.textfeld->ColWidths(c);
        QCOMPARE(sum, dialog.textfeld->viewport()->width());
        checked = true;
    });
    preview.OpenOptimizer(dialog);
    QVERIFY(checked);
}

void PreviewTest::shouldOpenWideEnoughForItsColumns()
{
    Folder folder;
    TFilePreview preview(
        ReadOrFail(folder.Write("narrow.lfm",
                                "object F: TForm\n  ClientWidth = 100\n  ClientHeight = 80\n"
                                "  object L: TLabel\n    Caption = '"
                                    + QByteArray(45, 'w') + "'\n  end\nend\n")));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    Ttshortcut dialog;
    // The starting values are ones that fail the checks below, so a lambda that never ran, or left
    // early, cannot pass for a good result.
    int width = 0;
    bool scrolls = true;
    QTimer::singleShot(0, [&] {
        const auto close = qScopeGuard([&] { dialog.CancelBtn->click(); });
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Measured while the dialog is open and judged afterwards, when the form's place on the
        // screen is known as well.
        width = dialog.width();
        scrolls = dialog.textfeld->horizontalScrollBar()->isVisible();
    });
    preview.OpenOptimizer(dialog);
    const QRect screen = preview.screen()->availableGeometry();
    // The fitting width can be asked for only where it has room beside the form, with 8 pixels
    // kept between them. On a narrower screen the dialog just has to keep at least 505.
    if (screen.width() - preview.frameGeometry().width() - 8 >= dialog.FittingWidth()) {
        QCOMPARE(width, dialog.FittingWidth());
        QVERIFY(width > 505);
        QVERIFY(!scrolls);
    } else {
        QVERIFY(width >= 505);
    }
}

void PreviewTest::shouldCloseOnEscape()
{
    Folder folder;
    TFilePreview preview(ReadOrFail(folder.Write("paged.lfm", PagedForm)));
    Ttshortcut dialog;
    // The optimizer is opened and cancelled first, so the key below reaches a form whose dialog
    // has come and gone.
    QTimer::singleShot(0, [&] { dialog.CancelBtn->click(); });
    preview.show();
    preview.OpenOptimizer(dialog);
    // The dialog was the active window until now. The form has to be active again before the key
    // is sent, or it might not get it.
    preview.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    QTest::keyClick(&preview, Qt::Key_Escape);
    QTRY_VERIFY(!preview.isVisible());
    QVERIFY(!dialog.isVisible());
}

void PreviewTest::shouldOpenAnotherFileInItsCodePage()
{
    Folder folder;
    const QString first = folder.Write("small.lfm", SmallForm);
    // "&Файл" in Windows-1251.
    const QString second = folder.Write("ru.dfm",
                                        "object F: TForm\n  object B: TButton\n    Width = 90\n"
                                        "    Caption = '&\xD4\xE0\xE9\xEB'\n  end\nend\n");
    TFilePreview preview(ReadOrFail(first));
    QByteArray asked;
    // Called with the path as bytes when a file is to be read. Keeping the path shows later that
    // the question was put for the chosen file and not for the first one.
    preview.AnsiFor = [&](const QByteArray &path) {
        asked = path;
        return std::get<Encoding>(Encoding::ForName(QStringLiteral("windows-1251")));
    };
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    bool chosen = false;
    // Ctrl+O opens a modal file dialog, and the key call does not return before that is closed.
    // The answer therefore has to be queued before the key is sent.
    QTimer::singleShot(0, [&] {
        // The dialog may not be up when the timer fires, so the test waits for it before it takes
        // the pointer.
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialog->selectFile(second);
        // QFileDialog makes accept protected, while it is public in QDialog. Called through the
        // base it is still the file dialog's own version that runs, since it is virtual.
        static_cast<QDialog *>(dialog)->accept(); // as the Open button does
        chosen = true;
    });
    QTest::keyClick(&preview, Qt::Key_O, Qt::ControlModifier);
    // Shows that the file dialog came up and was answered; without it the checks below would only
    // say that the first file is still there.
    QVERIFY(chosen);
    QCOMPARE(asked, QFile::encodeName(second));
    QCOMPARE(preview.File().encoding.Name(), QStringLiteral("windows-1251"));
    // The four bytes have become the four letters of the word, so the code page was used for
    // reading and not merely noted as the file's encoding.
    QCOMPARE(preview.findChild<vcl::TButton *>("B")->Caption(),
             QStringLiteral("&\u0424\u0430\u0439\u043B"));
    // Made on a form already shown, the controls are shown too.
    QVERIFY(preview.findChild<QWidget *>("B")->isVisible());
}

// Makes the application object, runs the slots and returns the number of failures. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
