// The editing commands: Autoassign, Clear all, No shortcut, Edit, and the input
// box Edit opens.
#include "testsupport.h"
#include "testform.h"
#include "vcl/dialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace vcl;
using testsupport::LabelForm;
using testsupport::Rows;
using testsupport::SameRows;

namespace {

// Answers every input box in advance and records what it was asked.
struct Answerer
{
    // Installs an answerer that holds a pointer to this object, so the object has to stay where it
    // is and outlive each input box opened meanwhile. A value stands for text accepted in the box,
    // std::nullopt for a cancelled one.
    explicit Answerer(std::optional<QString> answer)
    {
        SetInputBoxAnswerer([this, answer](const QString &caption, const QString &prompt,
                                           const QString &defaultText) {
            asked << QStringList {caption, prompt, defaultText};
            return answer;
        });
    }
    // An empty function takes the answerer out again; left in place, it would append to a list
    // that no longer exists. The tests therefore keep an Answerer in a block of its own when
    // another one follows.
    ~Answerer() { SetInputBoxAnswerer({}); }
    // One entry per box, in the order asked: caption, prompt, default text. An empty list shows
    // that no box was opened.
    QList<QStringList> asked;
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table for the test of the same name. That test then runs once per row, so the two names have to
// change together.
class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void shouldAutoassignLeftmostFreeCharacter_data();
    void shouldAutoassignLeftmostFreeCharacter();
    void shouldNeverAutoassignXRowsButServeEveryOtherRow();
    void shouldAutoassignTheDemoForm();
    void shouldFitTheColumnsAfterAutoassignAsAnOpeningDoes_data();
    void shouldFitTheColumnsAfterAutoassignAsAnOpeningDoes();
    void shouldClearAllButKeepXMarks();
    void shouldMarkSelectedRowAsWantingNoShortcut();
    void shouldEditTheSelectedCaption();
    void shouldOpenTheSameBoxOnDoubleClick();
    void shouldLeaveTheHeaderAloneWithoutDataRows();
    void shouldDriveTheRealInputBox();
    void shouldNeverSplitACharacterAtTheLimit_data();
    void shouldNeverSplitACharacterAtTheLimit();
    void shouldKeepWhatUndoBringsBack_data();
    void shouldKeepWhatUndoBringsBack();
    void shouldCancelWithEnterOnTheCancelButton();
    void shouldKeepLongDefaultTextWhole();
    void shouldMarkAfterEveryCommandAsAWholeAnalysisDoes_data();
    void shouldMarkAfterEveryCommandAsAWholeAnalysisDoes();
};

void CommandsTest::shouldAutoassignLeftmostFreeCharacter_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("assigned");
    QTest::addColumn<QStringList>("marks");
    // "Open" takes O. "Options" finds O gone and takes p; "Print" then finds P gone, since case
    // does not count, and takes r.
    QTest::newRow("taken letters move right")
        << QStringList {"Open", "Options", "Print"} << QStringList {"&Open", "O&ptions", "P&rint"}
        << QStringList {"", "", ""};
    // Rows that can get no letter keep their caption and are marked "?". The last caption consists
    // of letters without upper and lower case, which do not count.
    QTest::newRow("no letter at all")
        << QStringList {"!? -,.", "   ", "", "\u4e2d\u6587"}
        << QStringList {"!? -,.", "   ", "", "\u4e2d\u6587"} << QStringList {"?", "?", "?", "?"};
    // Letters of other scripts with case are taken only when no digit or A to Z
    // is free, and compare by case folding.
    QTest::newRow("Cyrillic") << QStringList {"\u0424\u0430\u0439\u043b",
                                              "\u0444\u043e\u0442\u043e"}
                              << QStringList {"&\u0424\u0430\u0439\u043b",
                                              "\u0444&\u043e\u0442\u043e"}
                              << QStringList {"", ""};
    QTest::newRow("A to Z before accented letters")
        << QStringList {"\u00c4rger", "\u00e4\u00f6\u00fc"}
        << QStringList {"\u00c4&rger", "&\u00e4\u00f6\u00fc"} << QStringList {"", ""};
    QTest::newRow("accented letter taken in the other case")
        << QStringList {"&\u00c4", "\u00e4\u00f6"} << QStringList {"&\u00c4", "\u00e4&\u00f6"}
        << QStringList {"", ""};
    // A pair "&&" shows one ampersand and marks no letter, so a caption of nothing else ends as
    // "?".
    QTest::newRow("doubled ampersands stay literal")
        << QStringList {"&&", "A&&B"} << QStringList {"&&", "&A&&B"} << QStringList {"?", ""};
    // In "&&&Go" the first two ampersands are the literal pair and the third marks G. With G gone
    // the second row uses o, and the third, having only G and o, is left with "?".
    QTest::newRow("letters after doubled ampersands")
        << QStringList {"&&Go", "G&&&&o", "Go&&"} << QStringList {"&&&Go", "G&&&&&o", "Go&&"}
        << QStringList {"", "", "?"};
    // Autoassign never takes a letter away from a row that has one, even a repeated one: row 2
    // keeps its A and the mark "=1", which names row 1 as the earlier holder.
    QTest::newRow("repeated letters are kept")
        << QStringList {"&Alpha", "&Also"} << QStringList {"&Alpha", "&Also"}
        << QStringList {"", "=1"};
    // An ampersand with nothing after it marks no letter, so the row still counts as free and gets
    // a real one in front of F.
    QTest::newRow("lone trailing ampersand")
        << QStringList {"Foo&"} << QStringList {"&Foo&"} << QStringList {""};
    QTest::newRow("letter case and digits kept")
        << QStringList {"&back", "bat 2"} << QStringList {"&back", "b&at 2"}
        << QStringList {"", ""};
    // The letters already set in all rows are gathered before any is given out. Going strictly
    // from top to bottom, "Cab" would take the C that row 2 holds.
    QTest::newRow("later rows' letters count")
        << QStringList {"Cab", "&Cod"} << QStringList {"C&ab", "&Cod"} << QStringList {"", ""};
    // The first character takes two UTF-16 units, and the ampersand has to go after both, not
    // between them.
    QTest::newRow("beyond the basic plane")
        << QStringList {"\U0001F600x"} << QStringList {"\U0001F600&x"} << QStringList {""};
    // A caption with no room for one more character keeps every character.
    QTest::newRow("full caption gets no letter")
        << QStringList {QString(255, u'a'), QString(254, u'b')}
        << QStringList {QString(255, u'a'), "&" + QString(254, u'b')} << QStringList {"?", ""};
    // The first "&" decides the letter: an "&" inserted after it would never
    // become the letter, and each run would add one more.
    const QString nulLetter = QString::fromUtf16(u"&\0x", 3);
    // The length is passed because the text contains a NUL, where a search for the end would stop.
    // With the ampersand put in front, this one becomes "&a&", NUL, "b", and the letter is a.
    const QString nulLater = QString::fromUtf16(u"a&\0b", 4);
    QTest::newRow("ampersand before NUL")
        << QStringList {nulLetter, nulLater} << QStringList {nulLetter, u'&' + nulLater}
        << QStringList {"?", ""};
}

void CommandsTest::shouldAutoassignLeftmostFreeCharacter()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, assigned);
    QFETCH(QStringList, marks);
    // Every run checks three things: the captions and the marks after one Autoassign, and that a
    // second Autoassign changes no caption.
    LabelForm fixture(captions);
    fixture.dialog.autoassignClick(nullptr);
    QCOMPARE(fixture.Captions(), assigned);
    QCOMPARE(fixture.Marks(), marks);
    // What one run assigns, a second leaves as it is.
    fixture.dialog.autoassignClick(nullptr);
    QCOMPARE(fixture.Captions(), assigned);
}

void CommandsTest::shouldFitTheColumnsAfterAutoassignAsAnOpeningDoes_data()
{
    QTest::addColumn<QStringList>("captions");
    QStringList many;
    for (int i = 1; i <= 300; ++i)
        many << QStringLiteral("Item %1").arg(i);
    QStringList manyAndOneLeft = many;
    manyAndOneLeft << QStringLiteral("1") << QStringLiteral("1");
    QStringList repeatsAmongMany = many;
    // Each prepend goes to the front, so "&Other" ends up as row 1 and "&Open" as row 2. Row 2 is
    // the one that repeats O and keeps a mark.
    repeatsAmongMany.prepend(QStringLiteral("&Open"));
    repeatsAmongMany.prepend(QStringLiteral("&Other"));
    QTest::newRow("every mark goes") << QStringList {"Alpha", "Beta", "Gamma"};
    // The first "a" takes the letter and "Beta" takes B, which leaves row 2 with "?" and the mark
    // column with something to hold.
    QTest::newRow("one row left without a letter") << QStringList {"a", "a", "Beta"};
    // "&Other" repeats the O of row 1 and keeps "=1", while "Close" loses its "?" by getting C.
    QTest::newRow("a repeat stays") << QStringList {"&Open", "&Other", "Close"};
    QTest::newRow("most marks of many go") << many;
    QTest::newRow("most of many go, one stays") << manyAndOneLeft;
    QTest::newRow("most of many go, a repeat stays") << repeatsAmongMany;
}

// The marks Autoassign clears narrow the mark column as much as opening the
// dialog on the assigned captions makes it.
void CommandsTest::shouldFitTheColumnsAfterAutoassignAsAnOpeningDoes()
{
    QFETCH(QStringList, captions);
    LabelForm fixture(captions);
    fixture.dialog.autoassignClick(nullptr);
    // The reference is a second dialog opened directly on the captions Autoassign produced. The
    // marks are compared first, because the widths can only be expected to agree when both tables
    // show the same text.
    LabelForm opened(fixture.Captions());
    QCOMPARE(fixture.Marks(), opened.Marks());
    const TStringGrid &grid = *fixture.dialog.textfeld;
    for (qint32 c = 0; c < grid.ColCount(); ++c)
        QCOMPARE(grid.ColWidths(c), opened.dialog.textfeld->ColWidths(c));
}

void CommandsTest::shouldNeverAutoassignXRowsButServeEveryOtherRow()
{
    // Row 300 is served like row 1: no row is beyond the analysis.
    QStringList captions;
    // List indexes start at 0 and table rows at 1, row 0 being the header: captions[1] is row 2
    // and captions[299] is row 300.
    for (int i = 1; i <= 300; ++i)
        captions << QStringLiteral("&Same %1").arg(i);
    captions[1] = QStringLiteral("Two");
    captions[2] = QStringLiteral("Three");
    captions[299] = QStringLiteral("Last");
    LabelForm fixture(captions);
    // No shortcut acts on the selected row, so the row has to be set before the click. Here it is
    // "Two".
    fixture.dialog.textfeld->SetRow(2);
    fixture.dialog.noshortcutClick(nullptr);
    fixture.dialog.autoassignClick(nullptr);
    const QStringList after = fixture.Captions();
    QCOMPARE(after[1], QStringLiteral("Two"));
    QCOMPARE(fixture.Marks()[1], QStringLiteral("x"));
    // "Three" getting T shows that an "x" row does not reserve a letter either: "Two" comes first
    // and could have used the same T.
    QCOMPARE(after[2], QStringLiteral("&Three"));
    QCOMPARE(after[299], QStringLiteral("&Last"));
    QCOMPARE(fixture.Marks()[299], QString());
}

void CommandsTest::shouldAutoassignTheDemoForm()
{
    Tttestform form;
    Ttshortcut dialog;
    // The dialog is set up by hand here: first the target form, then the scan that fills the
    // table, and only then the command that works on the rows.
    dialog.TargetForm = &form;
    dialog.ScanForm(false);
    dialog.autoassignClick(nullptr);
    QVERIFY(SameRows(Rows(dialog), testsupport::DemoTableAfterAutoassign()));
}

void CommandsTest::shouldClearAllButKeepXMarks()
{
    // Row 5 has two marking ampersands and one at the end that marks nothing; all three go. Row 6
    // has a literal pair and a marking one, of which only the latter goes.
    LabelForm fixture({"&Alpha", "Save && Exit", "&Beta", "None", "a&b&c&", "Save && &load"});
    fixture.dialog.textfeld->SetRow(3);
    fixture.dialog.noshortcutClick(nullptr);
    fixture.dialog.clearallClick(nullptr);
    // Only marking ampersands go; "&&" is a literal one.
    QCOMPARE(fixture.Captions(),
             (QStringList {"Alpha", "Save && Exit", "Beta", "None", "abc", "Save && load"}));
    // Row 3 loses its ampersand but not its "x". The other rows have no letter left and so all
    // turn to "?".
    QCOMPARE(fixture.Marks(), (QStringList {"?", "?", "x", "?", "?", "?"}));
}

void CommandsTest::shouldMarkSelectedRowAsWantingNoShortcut()
{
    // Row 2 starts as a repeat of the A in row 1. Marking it takes the ampersand out, while the
    // literal pair in row 3 has to survive the same command.
    LabelForm fixture({"&Alpha", "&Ant", "&&Both"});
    fixture.dialog.textfeld->SetRow(2);
    fixture.dialog.noshortcutClick(nullptr);
    QCOMPARE(fixture.Captions(), (QStringList {"&Alpha", "Ant", "&&Both"}));
    QCOMPARE(fixture.Marks(), (QStringList {"", "x", "?"}));
    fixture.dialog.textfeld->SetRow(3);
    fixture.dialog.noshortcutClick(nullptr);
    QCOMPARE(fixture.Captions(), (QStringList {"&Alpha", "Ant", "&&Both"}));
    QCOMPARE(fixture.Marks(), (QStringList {"", "x", "x"}));
    // Autoassign passes "x" rows by; only the next scan clears the marks.
    fixture.dialog.autoassignClick(nullptr);
    QCOMPARE(fixture.Marks(), (QStringList {"", "x", "x"}));
    fixture.dialog.ScanForm(false);
    // "=1" on row 2 is possible only if its caption is "&Ant" again: the scan reads the captions
    // anew and drops what the commands changed in the table.
    QCOMPARE(fixture.Marks(), (QStringList {"", "=1", "?"}));
}

void CommandsTest::shouldEditTheSelectedCaption()
{
    LabelForm fixture({"&Alpha", "Beta"});
    fixture.dialog.textfeld->SetRow(2);
    {
        Answerer answerer(QStringLiteral("&Alpine"));
        fixture.dialog.editlabelClick(nullptr);
        // Comparing the whole list also checks that just one box was opened. The default text is
        // the caption as it stands in the table.
        QCOMPARE(answerer.asked,
                 QList<QStringList> {(QStringList {"Change text", "&Text", "Beta"})});
    }
    QCOMPARE(fixture.Captions(), (QStringList {"&Alpha", "&Alpine"}));
    QCOMPARE(fixture.Marks(), (QStringList {"", "=1"}));
    // A cancelled edit keeps the caption and still refreshes.
    fixture.dialog.textfeld->SetCells(1, 2, "stale");
    {
        Answerer answerer(std::nullopt);
        fixture.dialog.editlabelClick(nullptr);
    }
    QCOMPARE(fixture.Captions(), (QStringList {"&Alpha", "&Alpine"}));
    QCOMPARE(fixture.Marks(), (QStringList {"", "=1"}));
    // An "x" mark survives an edit.
    fixture.dialog.noshortcutClick(nullptr);
    {
        Answerer answerer(QStringLiteral("Gamma"));
        fixture.dialog.editlabelClick(nullptr);
    }
    QCOMPARE(fixture.Marks(), (QStringList {"", "x"}));
}

void CommandsTest::shouldOpenTheSameBoxOnDoubleClick()
{
    LabelForm fixture({"One", "Two", "Three"});
    fixture.dialog.show();
    fixture.dialog.textfeld->Sync();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.dialog));
    QTableView *view = fixture.dialog.textfeld;
    // The view's model does not count the header row, so its row 1 is table row 2, "Two". Column 4
    // is the caption.
    const QRect cell = view->visualRect(view->model()->index(1, 4));
    // Installed before the clicks because the real box is modal and would hold the test up until
    // someone closed it.
    Answerer answerer(QStringLiteral("&Two"));
    // The single click comes first, as it does with a real mouse. One recorded question after both
    // shows that it opens no box by itself. The events go to the viewport, which is where an item
    // view takes mouse input.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(answerer.asked, QList<QStringList> {(QStringList {"Change text", "&Text", "Two"})});
    QCOMPARE(fixture.Captions(), (QStringList {"One", "&Two", "Three"}));
}

void CommandsTest::shouldLeaveTheHeaderAloneWithoutDataRows()
{
    LabelForm fixture({});
    // With no data rows the selection rests on row 0, the header. A command that trusted the
    // selection would write its mark or text there.
    QCOMPARE(fixture.dialog.textfeld->Selection().Top, 0);
    Answerer answerer(QStringLiteral("Edited"));
    fixture.dialog.noshortcutClick(nullptr);
    fixture.dialog.editlabelClick(nullptr);
    fixture.dialog.autoassignClick(nullptr);
    fixture.dialog.clearallClick(nullptr);
    QVERIFY(answerer.asked.isEmpty());
    // The second title is empty: it belongs to the mark column, where a stray "x" or "?" would
    // show up.
    QCOMPARE(testsupport::Row(fixture.dialog, 0), QStringLiteral("Nr||Typ|Name|Caption"));
}

namespace {
// Runs a script against the next modal input box once it is up.
void WhenInputBoxOpens(std::function<void(QDialog *, QLineEdit *)> script)
{
    // InputBox does not return until its box closes, so the script has to be queued before the
    // call. The timer then fires inside the box's own event loop. Each script has to end by
    // closing the box, or the call never returns.
    QTimer::singleShot(0, [script] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        script(box, box->findChild<QLineEdit *>("InputBoxEdit"));
    });
}
} // namespace

void CommandsTest::shouldDriveTheRealInputBox()
{
    QString title, prompt, selected;
    int width = 0, maxLength = 0, pixelSize = 0;
    bool bold = false, editFocusedByAlt = false;
    // The lambda only collects values and the comparisons wait until InputBox has returned. A
    // failing QCOMPARE in here would leave just the lambda, before the key that closes the box.
    WhenInputBoxOpens([&](QDialog *box, QLineEdit *edit) {
        title = box->windowTitle();
        prompt = box->findChild<QLabel *>()->text();
        selected = edit->selectedText();
        width = box->width();
        maxLength = edit->maxLength();
        pixelSize = box->font().pixelSize();
        bold = box->font().bold();
        // Focus is moved off the field first; otherwise Alt+T, the letter marked in the prompt
        // "&Text", would have nothing to show.
        box->findChild<QPushButton *>("InputBoxOK")->setFocus();
        QTest::keyClick(box, Qt::Key_T, Qt::AltModifier);
        editFocusedByAlt = edit->hasFocus();
        // The default text is selected when the box opens, so typing replaces "Old" instead of
        // adding to it. The ampersand comes back as typed.
        QTest::keyClicks(edit, "Ne&w");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(InputBox("Change text", "&Text", "Old"), QStringLiteral("Ne&w"));
    QCOMPARE(title, QStringLiteral("Change text"));
    QCOMPARE(prompt, QStringLiteral("&Text"));
    QCOMPARE(selected, QStringLiteral("Old"));
    QVERIFY(editFocusedByAlt);
    QCOMPARE(width, 280);
    QCOMPARE(maxLength, 255);
    QCOMPARE(pixelSize, 11);
    QVERIFY(bold);

    // Escape, like closing the window below, returns the default text and drops what was typed.
    WhenInputBoxOpens([](QDialog *, QLineEdit *edit) {
        QTest::keyClicks(edit, "Thrown away");
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QCOMPARE(InputBox("Change text", "&Text", "Old"), QStringLiteral("Old"));

    WhenInputBoxOpens([](QDialog *box, QLineEdit *edit) {
        QTest::keyClicks(edit, "Thrown away");
        box->close();
    });
    QCOMPARE(InputBox("Change text", "&Text", "Old"), QStringLiteral("Old"));

    // Typing stops at 255 characters.
    WhenInputBoxOpens([](QDialog *, QLineEdit *edit) {
        QTest::keyClicks(edit, QString(300, u'z'));
        // Key_Enter is the Enter key of the number pad, which has to accept the box just as
        // Key_Return does above.
        QTest::keyClick(edit, Qt::Key_Enter);
    });
    QCOMPARE(InputBox("Change text", "&Text", "Old"), QString(255, u'z'));
}

void CommandsTest::shouldNeverSplitACharacterAtTheLimit_data()
{
    QTest::addColumn<int>("cursor");
    // 254 is the end of the starting text and 100 a place inside it, where text follows the
    // cursor.
    QTest::newRow("typed at the end") << 254;
    QTest::newRow("typed in the middle") << 100;
}

void CommandsTest::shouldNeverSplitACharacterAtTheLimit()
{
    // One unit of room left: a character outside the basic plane needs two.
    QFETCH(int, cursor);
    const QString start(254, u'a');
    WhenInputBoxOpens([cursor](QDialog *, QLineEdit *edit) {
        edit->setCursorPosition(cursor);
        // One event carries both units of the character, as an input method or keyboard driver may
        // deliver it. Sent one by one, the first unit would fill the last free place by itself.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                      QStringLiteral("\U0001F600"));
        QApplication::sendEvent(edit, &key);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // The text must come back unchanged: neither the whole character, which would make 256 units,
    // nor half of it.
    QCOMPARE(InputBox("Change text", "&Text", start), start);
}

void CommandsTest::shouldKeepWhatUndoBringsBack_data()
{
    // Words separated by spaces, carried out in order. A word other than "undo" and "redo" goes
    // through the context menu.
    QTest::addColumn<QString>("steps");
    QTest::newRow("undo by key") << "undo";
    QTest::newRow("undo after a redo") << "undo redo undo";
    QTest::newRow("undo from the context menu") << "menu-undo";
}

// A caption of 254 units and a lone high surrogate, at the field's limit: taking
// the surrogate out and undoing that gives the caption back whole, though the
// unit before the cursor is then half a character at the limit.
void CommandsTest::shouldKeepWhatUndoBringsBack()
{
    QFETCH(QString, steps);
    // 254 units and one more make 255, exactly the limit.
    const QString start = QString(254, u'a') + QChar(0xD83D);
    WhenInputBoxOpens([steps](QDialog *, QLineEdit *edit) {
        // End drops the selection the box opens with, so that Backspace takes out only the last
        // unit and not the whole text.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        for (const QString &step : steps.split(u' ')) {
            if (step == "undo") {
                // The standard sequence stands for whichever keys the platform binds to undo.
                QTest::keySequence(edit, QKeySequence::Undo);
            } else if (step == "redo") {
                QTest::keySequence(edit, QKeySequence::Redo);
            } else {
                QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, edit->rect().center(),
                                            edit->mapToGlobal(edit->rect().center()));
                QApplication::sendEvent(edit, &menuEvent);
                // Without the menu the box still closes, and the caption shows it.
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    for (QAction *action : menu->actions()) {
                        // Only the start is compared because Qt appends the key sequence to the
                        // text of these actions. The text goes through tr() so that a translated
                        // menu matches too.
                        if (action->text().startsWith(QLineEdit::tr("&Undo")))
                            action->trigger();
                    }
                    // Triggering an action from code does not close the menu, and an open popup
                    // would stand between the box and the Return that follows.
                    menu->close();
                }
            }
        }
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(InputBox("Change text", "&Text", start), start);
}

void CommandsTest::shouldCancelWithEnterOnTheCancelButton()
{
    WhenInputBoxOpens([](QDialog *box, QLineEdit *edit) {
        QTest::keyClicks(edit, "Thrown away");
        auto *cancel = box->findChild<QPushButton *>("InputBoxCancel");
        // With Cancel focused, Return has to press that button and not the one that accepts the
        // text.
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
    });
    QCOMPARE(InputBox("Change text", "&Text", "Old"), QStringLiteral("Old"));
}

void CommandsTest::shouldKeepLongDefaultTextWhole()
{
    // A QLineEdit cuts text longer than its maximum length. The 300 characters must still come
    // back whole when the box is accepted untouched, so the limit of 255 applies to typing and not
    // to the default.
    const QString longText = QString(300, u'q');
    WhenInputBoxOpens([](QDialog *, QLineEdit *edit) { QTest::keyClick(edit, Qt::Key_Return); });
    QCOMPARE(InputBox("Change text", "&Text", longText), longText);
}

// The dialog judges again only the rows a command can reach; after any
// sequence of commands on any tree of scopes its marks are those a whole
// analysis of the captions and the "x" marks before the command gives.
void CommandsTest::shouldMarkAfterEveryCommandAsAWholeAnalysisDoes_data()
{
    QTest::addColumn<int>("commands"); // how many kinds, from the first
    QTest::addColumn<int>("rows"); // at most
    // The first two kinds are cases 0 and 1 of the switch in the test. With six, the numbers 4 and
    // 5 also occur and reach its default branch.
    QTest::newRow("No shortcut and Edit") << 2 << 40;
    QTest::newRow("every command, and marks written") << 6 << 40;
    QTest::newRow("long tables") << 6 << 400;
}

void CommandsTest::shouldMarkAfterEveryCommandAsAWholeAnalysisDoes()
{
    QFETCH(int, commands);
    QFETCH(int, rows);
    // The seed depends only on the table row, for example 31 + 2 + 40 = 73, so a failure repeats
    // with the same round and step. An added or removed draw changes everything after it.
    QRandomGenerator random(quint32(31 + commands + rows));
    auto caption = [&random] {
        // Few characters and at most four of them per caption, so that repeated letters, "&&",
        // trailing ampersands and empty captions come up often.
        static const char16_t pieces[] = {u'a', u'b', u'c', u'&', u' ', u'1'};
        QString text;
        for (int i = int(random.bounded(5)); i > 0; --i)
            text += QChar(pieces[random.bounded(int(std::size(pieces)))]);
        return text;
    };
    for (int round = 0; round < 30; ++round) {
        testsupport::RandomTree tree = testsupport::MakeRandomTree(random);
        const int count = 1 + int(random.bounded(rows));
        QStringList captions;
        for (int r = 0; r < count; ++r) {
            static const shortcuts::Part parts[]
                = {shortcuts::Part::Inert, shortcuts::Part::Hidden, shortcuts::Part::Literal};
            // Rolls 0, 1 and 2 pick one of the special parts and the other nine make the row
            // compete. Each caption gets its scope entry in the same pass, since the two lists are
            // matched by position.
            const int roll = int(random.bounded(12));
            tree.scopes.rows.push_back({tree.scopeIds[random.bounded(int(tree.scopeIds.size()))],
                                        roll < 3 ? parts[roll] : shortcuts::Part::Competes});
            captions << caption();
        }
        // Copied only after the last row is in. The dialog and the reference analysis below share
        // this one unchanging object.
        auto scopes = std::make_shared<const shortcuts::Scopes>(tree.scopes);
        LabelForm fixture(captions);
        Ttshortcut &dialog = fixture.dialog;
        dialog.Competition = scopes;
        // A form file's dialog also tells which rows others repeat.
        const bool formFile = round % 2 == 1;
        if (formFile)
            dialog.ShowFormFile(QStringLiteral("random.lfm"));
        dialog.ScanForm(false);
        for (int step = 0; step < 40; ++step) {
            // The "x" marks are read before the command and then adjusted in the branches by what
            // the command should do to them. Autoassign and Clear all have no adjustment, because
            // they neither set nor remove an "x".
            std::vector<bool> wishes;
            for (const QString &mark : fixture.Marks())
                wishes.push_back(mark == QStringLiteral("x"));
            const qint32 row = 1 + qint32(random.bounded(count));
            dialog.textfeld->SetRow(row);
            const int command = int(random.bounded(commands));
            QString done;
            switch (command) {
            case 0:
                done = QStringLiteral("No shortcut on row %1").arg(row);
                // Rows start at 1 and the vector at 0.
                wishes[size_t(row - 1)] = true;
                dialog.noshortcutClick(nullptr);
                break;
            case 1: {
                const QString text = caption();
                done = QStringLiteral("Edit of row %1 to \"%2\"").arg(row).arg(text);
                Answerer answerer(text);
                dialog.editlabelClick(nullptr);
                break;
            }
            case 2:
                done = QStringLiteral("Autoassign");
                dialog.autoassignClick(nullptr);
                break;
            case 3:
                done = QStringLiteral("Clear all");
                dialog.clearallClick(nullptr);
                break;
            default: {
                // Marks written from outside, as an opener does, judged by the
                // next refresh.
                const QString mark = command == 4 ? QStringLiteral("x") : QStringLiteral("stale");
                done = QStringLiteral("\"%1\" written on row %2").arg(mark).arg(row);
                // Writing "stale" over an "x" also withdraws the wish, so this sets false as well
                // as true.
                wishes[size_t(row - 1)] = command == 4;
                dialog.textfeld->SetCells(1, row, mark);
                dialog.RefreshGrid();
                break;
            }
            }
            std::vector<QString> now;
            for (const QString &text : fixture.Captions())
                now.push_back(text);
            // The reference judges all rows from scratch, using the captions after the command.
            // The test therefore checks the marks against the captions, not whether the command
            // chose the right captions.
            const std::vector<shortcuts::Mark> marks
                = shortcuts::Marks(shortcuts::Letters(now), wishes, *scopes);
            QStringList expected;
            for (const shortcuts::Mark &mark : marks)
                expected << shortcuts::MarkText(mark);
            QVERIFY2(
                SameRows(fixture.Marks(), expected),
                qPrintable(QStringLiteral("round %1, step %2: %3").arg(round).arg(step).arg(done)));
            // The condition on formFile skips the loop altogether in even rounds, where the dialog
            // was not told of a form file.
            for (qint32 r = 1; formFile && r <= count; ++r) {
                // A row counts as repeated when a later mark names it as its source: with "&Alpha"
                // and "&Also", row 2 is the repeat and row 1 the repeated one.
                const bool repeated
                    = std::any_of(marks.begin(), marks.end(), [r](const auto &mark) {
                          return mark.kind == shortcuts::Mark::Kind::Repeat && mark.source == r;
                      });
                QVERIFY2(dialog.IsRepeated(r) == repeated,
                         qPrintable(QStringLiteral("round %1, step %2: %3: row %4")
                                        .arg(round)
                                        .arg(step)
                                        .arg(done)
                                        .arg(r)));
            }
        }
    }
}

// The test class is declared in a .cpp file, so the moc output has to be included here, after the
// class; without it the Q_OBJECT members would have no definition.
QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
