/*
 * Builds the demo form on which the shortcut optimizer is tried out, and handles its few events.
 * The constructor creates the controls group by group with fixed bounds and captions, some
 * carrying an ampersand and some not, then arranges the tab order. Clicking SpeedButton1 hands the
 * form to the shared dialog, which scans it and is then shown. TabSet1, TabbedNotebook1 and
 * Notebook1 hold three entries each and turn together, with Syncing stopping the two change
 * handlers from answering each other.
 */
#include "testform.h"

#include "glyphs.h"
#include "shortcut.h"

#include <QCoreApplication>

using namespace vcl;

// Starts null and is not set by the constructor, so whoever creates the form must store it here
// before SpeedButton1Click hands it to the dialog.
Tttestform *ttestform = nullptr;

namespace {

// The parent owns the new control, so the returned pointer is never deleted here. Bounds are
// relative to that parent, not to the form.
template<class Control>
Control *Make(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *control = new Control(parent);
    control->SetName(QString::fromLatin1(name));
    control->SetBounds(left, top, width, height);
    return control;
}

// An ampersand in the caption marks the letter after it as the shortcut: "L&abel2" asks for A,
// while "Label1" asks for none.
template<class Control>
Control *MakeCaptioned(QWidget *parent, const char *name, int left, int top, int width, int height,
                       const char *caption)
{
    auto *control = Make<Control>(parent, name, left, top, width, height);
    control->SetCaption(QString::fromLatin1(caption));
    return control;
}

} // namespace

Tttestform::Tttestform(QWidget *parent) : TForm(parent)
{
    SetName(QStringLiteral("ttestform"));
    SetCaption(QStringLiteral("ttestform"));
    SetDialogBorder(454, 215);
    SetFont(MakeFont(QStringLiteral("System"), -13));
    CreateDecorations();
    CreateLabels();
    CreateButtonsAndBoxes();
    CreatePageControls();
    // Has to come last: the positions 0 to 11 are given out across two methods and not in creation
    // order. Notebook1, for example, is made before TabbedNotebook1 but takes 11 against its 6.
    ArrangeTabOrder();
}

// Runs before the other groups because later siblings are stacked above earlier ones: Label9 and
// SpeedButton1 lie within Shape1's area and would be covered by it otherwise. Bevel3 has exactly
// Shape1's bounds, and Bevel2 frames both with 4 pixels on each side (45 + 8 = 53 wide, 73 + 8 =
// 81 high).
void Tttestform::CreateDecorations()
{
    Shape1 = Make<TShape>(this, "Shape1", 288, 88, 45, 73);
    Shape1->SetColors(Qt::red, Qt::red);
    Bevel4 = Make<TBevel>(this, "Bevel4", 4, 4, 445, 77);
    Bevel2 = Make<TBevel>(this, "Bevel2", 284, 84, 53, 81);
    Bevel3 = Make<TBevel>(this, "Bevel3", 288, 88, 45, 73);
    Bevel3->SetStyle(TBevel::Style::Raised);
}

void Tttestform::CreateLabels()
{
    Label1 = MakeCaptioned<TLabel>(this, "Label1", 8, 6, 44, 16, "Label1");
    Label2 = MakeCaptioned<TLabel>(this, "Label2", 8, 24, 44, 16, "L&abel2");
    Label3 = MakeCaptioned<TLabel>(this, "Label3", 8, 42, 44, 16, "Label3");
    Label4 = MakeCaptioned<TLabel>(this, "Label4", 8, 60, 44, 16, "Label4");
    Label5 = MakeCaptioned<TLabel>(this, "Label5", 8, 168, 185, 16, "This is only a runtime-demo.");
    Label6 = MakeCaptioned<TLabel>(this, "Label6", 8, 184, 267, 16,
                                   "It will show the way Tobrin works");
    Label7 = MakeCaptioned<TLabel>(this, "Label7", 8, 200, 305, 16,
                                   "without forcing you to install it as a component.");

    SpeedButton1 = Make<TSpeedButton>(this, "SpeedButton1", 296, 124, 30, 30);
    SpeedButton1->SetGlyph(glyphs::ampersandGlyph());
    // The button shows only a glyph, so its purpose is put into words for screen readers here and
    // for mouse users in the tooltip.
    SpeedButton1->setAccessibleName(QStringLiteral("Open the shortcut optimizer"));
    SpeedButton1->setToolTip(QStringLiteral("Open the shortcut optimizer"));
    SpeedButton1->OnClick = [this](QObject *sender) { SpeedButton1Click(sender); };

    Label8 = Make<TLabel>(this, "Label8", 360, 180, 79, 44);
    Label8->setFont(MakeFont(QStringLiteral("arial"), -37, true));
    SetFontColor(Label8, Qt::black);
    Label8->SetTransparent(true);
    Label8->SetCaption(QStringLiteral("VUX"));

    Label9 = Make<TLabel>(this, "Label9", 292, 93, 37, 29);
    Label9->SetAlignment(TAlignment::Center);
    Label9->setFont(MakeFont(QStringLiteral("arial"), -24, true));
    SetFontColor(Label9, Qt::black);
    // Lets the red of Shape1 underneath show around the letters.
    Label9->SetTransparent(true);
    Label9->SetCaption(QStringLiteral("Try"));

    Bevel1 = Make<TBevel>(this, "Bevel1", 4, 84, 273, 83);
    Bevel5 = Make<TBevel>(this, "Bevel5", 344, 84, 105, 69);
}

void Tttestform::CreateButtonsAndBoxes()
{
    CheckBox1 = MakeCaptioned<TCheckBox>(this, "CheckBox1", 60, 8, 97, 17, "CheckBox1");
    CheckBox1->SetTabOrder(0);
    CheckBox2 = MakeCaptioned<TCheckBox>(this, "CheckBox2", 60, 26, 97, 17, "CheckBox2");
    CheckBox2->SetTabOrder(1);

    RadioGroup1 = MakeCaptioned<TRadioGroup>(this, "RadioGroup1", 176, 8, 113, 69, "RadioGroup1");
    for (const char *item : {"Radio1", "Radio2", "Radio3"})
        RadioGroup1->Items().Add(QString::fromLatin1(item));
    RadioGroup1->SetTabOrder(4);

    // This caption and RadioButton2's both mark B, which gives the optimizer a repeated letter to
    // report.
    RadioButton1
        = MakeCaptioned<TRadioButton>(this, "RadioButton1", 60, 44, 113, 17, "Radio&Button1");
    RadioButton1->SetTabOrder(2);
    RadioButton2
        = MakeCaptioned<TRadioButton>(this, "RadioButton2", 60, 62, 113, 17, "Radio&Button2");
    RadioButton2->SetTabOrder(3);

    GroupBox1 = MakeCaptioned<TGroupBox>(this, "GroupBox1", 296, 8, 145, 69, "GroupBox1");
    GroupBox1->SetTabOrder(5);
    // Being a child of GroupBox1 places it relative to the box (12, 16 is 308, 24 on the form) and
    // keeps its choice separate from RadioButton1 and RadioButton2, whose parent is the form.
    RadioButton3
        = MakeCaptioned<TRadioButton>(GroupBox1, "RadioButton3", 12, 16, 113, 17, "RadioButton3");
    CheckBox3 = MakeCaptioned<TCheckBox>(GroupBox1, "CheckBox3", 12, 32, 97, 17, "CheckBox3");
    RadioButton7
        = MakeCaptioned<TRadioButton>(GroupBox1, "RadioButton7", 12, 48, 113, 17, "RadioButton7");

    abbruch = Make<TBitBtn>(this, "abbruch", 348, 156, 97, 29);
    abbruch->SetKind(TBitBtn::Kind::Cancel);
    abbruch->SetGlyph(glyphs::cancelGlyph(), 2);
    abbruch->SetTabOrder(9);
    abbruch->OnClick = [this](QObject *sender) { abbruchClick(sender); };

    Button1 = MakeCaptioned<TButton>(this, "Button1", 348, 88, 97, 29, "Button1");
    Button1->SetTabOrder(7);

    BitBtn2 = MakeCaptioned<TBitBtn>(this, "BitBtn2", 348, 120, 97, 29, "&Ignorieren");
    BitBtn2->SetGlyph(glyphs::runningFigureGlyph(), 2);
    BitBtn2->SetTabOrder(8);
}

void Tttestform::CreatePageControls()
{
    Notebook1 = Make<TNotebook>(this, "Notebook1", 160, 138, 113, 23);
    // The pages must exist before Page(0) to Page(2) are asked for as parents below.
    for (const char *page : {"Seite1", "Seite2", "Seite3"})
        Notebook1->Pages().Add(QString::fromLatin1(page));
    Notebook1->SetTabOrder(11);
    CheckBox4
        = MakeCaptioned<TCheckBox>(Notebook1->Page(0), "CheckBox4", 4, 4, 97, 17, "CheckBox4");
    RadioButton4 = MakeCaptioned<TRadioButton>(Notebook1->Page(1), "RadioButton4", 4, 4, 113, 17,
                                               "RadioButton4");
    CheckBox7
        = MakeCaptioned<TCheckBox>(Notebook1->Page(2), "CheckBox7", 4, 4, 97, 17, "CheckBox7");

    TabbedNotebook1 = Make<TTabbedNotebook>(this, "TabbedNotebook1", 8, 88, 253, 53);
    TabbedNotebook1->SetTabFont(MakeFont(QStringLiteral("MS Sans Serif"), -11));
    for (const char *page : {"Notebook1", "Note&book2", "Notebook3"})
        TabbedNotebook1->Pages().Add(QString::fromLatin1(page));
    TabbedNotebook1->SetTabOrder(6);
    // The handler uses Notebook1, which exists by now, and TabSet1, which is created further down;
    // no page may be turned in between.
    TabbedNotebook1->OnChange = [this](QObject *sender, int newTab, bool &allowChange) {
        TabbedNotebook1Change(sender, newTab, allowChange);
    };
    Label10 = MakeCaptioned<TLabel>(TabbedNotebook1->Page(0), "Label10", 8, 4, 52, 16, "Label10");
    CheckBox5 = MakeCaptioned<TCheckBox>(TabbedNotebook1->Page(0), "CheckBox5", 72, 4, 97, 17,
                                         "CheckBox5");
    Label11 = MakeCaptioned<TLabel>(TabbedNotebook1->Page(1), "Label11", 20, 4, 52, 16, "Label11");
    RadioButton5 = MakeCaptioned<TRadioButton>(TabbedNotebook1->Page(1), "RadioButton5", 80, 4, 113,
                                               17, "RadioButton5");
    CheckBox6 = MakeCaptioned<TCheckBox>(TabbedNotebook1->Page(2), "CheckBox6", 8, 4, 97, 17,
                                         "CheckBox6");
    RadioButton6 = MakeCaptioned<TRadioButton>(TabbedNotebook1->Page(2), "RadioButton6", 112, 4,
                                               113, 17, "RadioButton6");

    TabSet1 = Make<TTabSet>(this, "TabSet1", 12, 137, 137, 21);
    TabSet1->setFont(MakeFont(QStringLiteral("MS Sans Serif"), -11));
    for (const char *tab : {"&Tab1", "T&ab2", "Tab3"})
        TabSet1->Tabs().Add(QString::fromLatin1(tab));
    // Chosen before OnChange is assigned, so this initial selection does not run TabSet1Change.
    TabSet1->SetTabIndex(0);
    TabSet1->SetTabOrder(10);
    TabSet1->OnChange = [this](QObject *sender, int newTab, bool &allowChange) {
        TabSet1Change(sender, newTab, allowChange);
    };
}

// The target must be set before the scan that walks it, and the scan must fill the table before
// the dialog shows. False collects the captions; true would write them back.
void Tttestform::SpeedButton1Click(QObject *)
{
    tshortcut->TargetForm = ttestform;
    tshortcut->ScanForm(false);
    tshortcut->ShowModal();
}

// Ends the whole program, not just this form. Without an Application object, Qt's own quit does
// it.
void Tttestform::abbruchClick(QObject *)
{
    if (Application)
        Application->Terminate();
    else
        QCoreApplication::quit();
}

// Passes the tab on to TabbedNotebook1 only; Notebook1 is left to TabbedNotebook1Change. For the
// third tab NewTab is 2, and the pages share that index.
void Tttestform::TabSet1Change(QObject *, int NewTab, bool &)
{
    if (Syncing)
        return;
    Syncing = true;
    TabbedNotebook1->SetPageIndex(NewTab);
    Syncing = false;
}

// Notebook1 is turned before the Syncing test on purpose: when the change began in TabSet1, the
// test returns early, and Notebook1 would otherwise stay on its old page.
void Tttestform::TabbedNotebook1Change(QObject *, int NewTab, bool &)
{
    Notebook1->SetPageIndex(NewTab);
    if (Syncing)
        return;
    // Set around the call so that a change reported by TabSet1 returns at once instead of turning
    // the page again.
    Syncing = true;
    TabSet1->SetTabIndex(NewTab);
    Syncing = false;
}
