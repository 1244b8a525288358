// Helpers shared by the tests: reading the caption table as text, and the demo
// form's expected tables.
#pragma once

#include "shortcut.h"
#include "testform.h"

#include <QAccessible>
#include <QApplication>
#include <QPalette>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace testsupport {

// A screen reader that starts now, as the platform tells the program when one
// does, and stops at the end of the scope. Before one starts, the program
// describes no widget to anyone; once it has, every widget is described in
// full, those made before it started too.
class ScreenReader
{
public:
    ScreenReader() { QAccessible::setActive(true); }
    ~ScreenReader() { QAccessible::setActive(false); }
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;
};

// Tests that compare pixels draw at one device pixel per logical pixel, whatever
// scale the environment asks for. Called from a test class's initMain(), which
// runs before the QApplication exists: Qt reads the scale only then.
inline void PinScaleToOne()
{
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
}

// A desktop palette with light text on dark faces.
inline QPalette DarkPalette()
{
    QPalette dark;
    const QColor face(0x35, 0x35, 0x35), field(0x20, 0x20, 0x20), text(0xf0, 0xf0, 0xf0);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, face);
        dark.setColor(group, QPalette::Button, face);
        dark.setColor(group, QPalette::Base, field);
        dark.setColor(group, QPalette::Light, face.lighter(150));
        dark.setColor(group, QPalette::Midlight, face.lighter(125));
        dark.setColor(group, QPalette::Mid, face.darker(125));
        dark.setColor(group, QPalette::Dark, face.darker(150));
        dark.setColor(group, QPalette::Shadow, Qt::black);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Text, text);
    }
    return dark;
}

// The desktop palette for as long as the object lives.
struct DesktopPalette
{
    explicit DesktopPalette(const QPalette &palette) : saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~DesktopPalette() { QApplication::setPalette(saved); }
    QPalette saved;
};

// One data row as "Nr|mark|type|name|caption".
inline QString Row(const Ttshortcut &dialog, qint32 row)
{
    QStringList cells;
    for (qint32 column = 0; column < 5; ++column)
        cells << dialog.textfeld->Cells(column, row);
    return cells.join(u'|');
}

inline QStringList Rows(const Ttshortcut &dialog)
{
    QStringList rows;
    for (qint32 row = 1; row < dialog.textfeld->RowCount(); ++row)
        rows << Row(dialog, row);
    return rows;
}

inline QStringList Column(const Ttshortcut &dialog, qint32 column)
{
    QStringList cells;
    for (qint32 row = 1; row < dialog.textfeld->RowCount(); ++row)
        cells << dialog.textfeld->Cells(column, row);
    return cells;
}

// A dialog that has scanned a form of labels with the given captions.
struct LabelForm
{
    explicit LabelForm(const QStringList &captions)
    {
        for (qsizetype i = 0; i < captions.size(); ++i) {
            auto *label = new vcl::TLabel(&form);
            label->SetName(QStringLiteral("L%1").arg(i + 1));
            label->SetCaption(captions[i]);
        }
        dialog.TargetForm = &form;
        dialog.ScanForm(false);
    }
    QStringList Captions() const { return Column(dialog, 4); }
    QStringList Marks() const { return Column(dialog, 1); }
    vcl::TForm form;
    Ttshortcut dialog;
};

// Compares line by line so a failure names the first row that differs.
inline bool SameRows(const QStringList &actual, const QStringList &expected)
{
    for (qsizetype i = 0; i < qMin(actual.size(), expected.size()); ++i) {
        if (actual[i] != expected[i]) {
            qWarning("row %lld: got \"%s\", expected \"%s\"", (long long)(i + 1),
                     qPrintable(actual[i]), qPrintable(expected[i]));
            return false;
        }
    }
    if (actual.size() != expected.size()) {
        qWarning("got %lld rows, expected %lld", (long long)actual.size(),
                 (long long)expected.size());
        return false;
    }
    return true;
}

// The program's two forms, held in the globals the forms use for each other.
struct Program
{
    Program()
    {
        ttestform = &form;
        tshortcut = &dialog;
    }
    ~Program()
    {
        ttestform = nullptr;
        tshortcut = nullptr;
    }
    // Opens the dialog as the speed button does and runs the script once the
    // dialog is up; returns the modal result.
    vcl::TModalResult Open(std::function<void()> script)
    {
        QTimer::singleShot(0, [this, script] {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            script();
        });
        form.SpeedButton1Click(form.SpeedButton1);
        return dialog.ModalResult();
    }
    Tttestform form;
    Ttshortcut dialog;
};

// The demo form's table on first opening.
inline const QStringList &DemoTable()
{
    static const QStringList table = {
        "1|?|TLabel|Label1|Label1",
        "2||TLabel|Label2|L&abel2",
        "3|?|TLabel|Label3|Label3",
        "4|?|TLabel|Label4|Label4",
        "5|?|TLabel|Label5|This is only a runtime-demo.",
        "6|?|TLabel|Label6|It will show the way Tobrin works",
        "7|?|TLabel|Label7|without forcing you to install it as a component.",
        "8|?|TLabel|Label8|VUX",
        "9|?|TLabel|Label9|Try",
        "10|?|TCheckbox|CheckBox1|CheckBox1",
        "11|?|TCheckbox|CheckBox2|CheckBox2",
        "12|?|TRadiogroup|RadioGroup1|Radio1",
        "13|?|TRadiogroup|RadioGroup1|Radio2",
        "14|?|TRadiogroup|RadioGroup1|Radio3",
        "15||TRadiobox|RadioButton1|Radio&Button1",
        "16|=15|TRadiobox|RadioButton2|Radio&Button2",
        "17|?|TRadiobox|RadioButton3|RadioButton3",
        "18|?|TCheckbox|CheckBox3|CheckBox3",
        "19|?|TRadiobox|RadioButton7|RadioButton7",
        "20|?|TBitBtn|abbruch|Abbruch",
        "21|?|TButton|Button1|Button1",
        "22||TBitBtn|BitBtn2|&Ignorieren",
        "23|?|TCheckbox|CheckBox4|CheckBox4",
        "24|?|TRadiobox|RadioButton4|RadioButton4",
        "25|?|TCheckbox|CheckBox7|CheckBox7",
        "26|?|TTabbednotebook|TabbedNotebook1|Notebook1",
        "27|=16|TTabbednotebook|TabbedNotebook1|Note&book2",
        "28|?|TTabbednotebook|TabbedNotebook1|Notebook3",
        "29|?|TLabel|Label10|Label10",
        "30|?|TCheckbox|CheckBox5|CheckBox5",
        "31|?|TLabel|Label11|Label11",
        "32|?|TRadiobox|RadioButton5|RadioButton5",
        "33|?|TCheckbox|CheckBox6|CheckBox6",
        "34|?|TRadiobox|RadioButton6|RadioButton6",
        "35||TTabset|TabSet1|&Tab1",
        "36|=2|TTabset|TabSet1|T&ab2",
        "37|?|TTabset|TabSet1|Tab3",
    };
    return table;
}

// The demo form's table after one Autoassign.
inline const QStringList &DemoTableAfterAutoassign()
{
    static const QStringList table = {
        "1||TLabel|Label1|&Label1",
        "2||TLabel|Label2|L&abel2",
        "3||TLabel|Label3|Lab&el3",
        "4||TLabel|Label4|Label&4",
        "5||TLabel|Label5|T&his is only a runtime-demo.",
        "6||TLabel|Label6|It &will show the way Tobrin works",
        "7||TLabel|Label7|with&out forcing you to install it as a component.",
        "8||TLabel|Label8|&VUX",
        "9||TLabel|Label9|T&ry",
        "10||TCheckbox|CheckBox1|&CheckBox1",
        "11||TCheckbox|CheckBox2|Chec&kBox2",
        "12||TRadiogroup|RadioGroup1|Ra&dio1",
        "13||TRadiogroup|RadioGroup1|Radio&2",
        "14||TRadiogroup|RadioGroup1|Radio&3",
        "15||TRadiobox|RadioButton1|Radio&Button1",
        "16|=15|TRadiobox|RadioButton2|Radio&Button2",
        "17||TRadiobox|RadioButton3|RadioB&utton3",
        "18||TCheckbox|CheckBox3|CheckBo&x3",
        "19||TRadiobox|RadioButton7|RadioButto&n7",
        "20|?|TBitBtn|abbruch|Abbruch",
        "21||TButton|Button1|Button&1",
        "22||TBitBtn|BitBtn2|&Ignorieren",
        "23|?|TCheckbox|CheckBox4|CheckBox4",
        "24|?|TRadiobox|RadioButton4|RadioButton4",
        "25||TCheckbox|CheckBox7|CheckBox&7",
        "26|?|TTabbednotebook|TabbedNotebook1|Notebook1",
        "27|=16|TTabbednotebook|TabbedNotebook1|Note&book2",
        "28|?|TTabbednotebook|TabbedNotebook1|Notebook3",
        "29||TLabel|Label10|Label1&0",
        "30||TCheckbox|CheckBox5|CheckBox&5",
        "31|?|TLabel|Label11|Label11",
        "32|?|TRadiobox|RadioButton5|RadioButton5",
        "33||TCheckbox|CheckBox6|CheckBox&6",
        "34|?|TRadiobox|RadioButton6|RadioButton6",
        "35||TTabset|TabSet1|&Tab1",
        "36|=2|TTabset|TabSet1|T&ab2",
        "37|?|TTabset|TabSet1|Tab3",
    };
    return table;
}

// A random tree of scopes: page controls in scopes, pages in page controls,
// sets of their own; the scopes rows may be in come with it.
struct RandomTree
{
    shortcuts::Scopes scopes;
    std::vector<shortcuts::Scopes::Id> scopeIds {shortcuts::Scopes::Form};
};

inline RandomTree MakeRandomTree(QRandomGenerator &random)
{
    RandomTree tree;
    std::vector<shortcuts::Scopes::Id> pageControls;
    const int nodes = int(random.bounded(12));
    for (int i = 0; i < nodes; ++i) {
        const int roll = int(random.bounded(10));
        if (roll < 3)
            pageControls.push_back(
                tree.scopes.AddPages(tree.scopeIds[random.bounded(int(tree.scopeIds.size()))]));
        else if (roll < 8 && !pageControls.empty())
            tree.scopeIds.push_back(
                tree.scopes.AddPage(pageControls[random.bounded(int(pageControls.size()))]));
        else
            tree.scopeIds.push_back(tree.scopes.AddSet());
    }
    return tree;
}

} // namespace testsupport
