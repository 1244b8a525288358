// The demo form: one control of every kind the optimizer walks and several it
// skips, with a few captions that already have shortcuts, some of them clashing.
#pragma once

#include "vcl/controls.h"
#include "vcl/forms.h"
#include "vcl/notebooks.h"

// Describes one window as a set of public control pointers, filled in by private creation steps,
// plus the handlers that answer clicks and tab changes. Each pointer starts out null and may be
// followed only once its control has been created. Controls made inside the same container are
// later listed by kind and order of creation, not by the order of these fields. The handlers for
// the tab set and the tabbed notebook share one signature, and both receive a flag by reference.
class Tttestform : public vcl::TForm
{
public:
    explicit Tttestform(QWidget *parent = nullptr);

    // Shapes, bevels, labels and speed buttons register as non-windowed, so ChildControls lists
    // them ahead of the windowed controls of the same container, wherever they stand here.
    vcl::TShape *Shape1 = nullptr;
    vcl::TBevel *Bevel4 = nullptr;
    vcl::TBevel *Bevel2 = nullptr;
    vcl::TBevel *Bevel3 = nullptr;
    vcl::TLabel *Label1 = nullptr;
    vcl::TLabel *Label2 = nullptr;
    vcl::TLabel *Label3 = nullptr;
    vcl::TLabel *Label4 = nullptr;
    vcl::TLabel *Label5 = nullptr;
    vcl::TLabel *Label6 = nullptr;
    vcl::TLabel *Label7 = nullptr;
    vcl::TSpeedButton *SpeedButton1 = nullptr;
    vcl::TLabel *Label8 = nullptr;
    vcl::TLabel *Label9 = nullptr;
    vcl::TBevel *Bevel1 = nullptr;
    vcl::TBevel *Bevel5 = nullptr;
    vcl::TCheckBox *CheckBox1 = nullptr;
    vcl::TCheckBox *CheckBox2 = nullptr;
    vcl::TRadioGroup *RadioGroup1 = nullptr;
    vcl::TRadioButton *RadioButton1 = nullptr;
    vcl::TRadioButton *RadioButton2 = nullptr;
    vcl::TGroupBox *GroupBox1 = nullptr;
    vcl::TRadioButton *RadioButton3 = nullptr;
    vcl::TCheckBox *CheckBox3 = nullptr;
    vcl::TRadioButton *RadioButton7 = nullptr;
    vcl::TBitBtn *abbruch = nullptr;
    vcl::TButton *Button1 = nullptr;
    vcl::TBitBtn *BitBtn2 = nullptr;
    vcl::TNotebook *Notebook1 = nullptr;
    vcl::TCheckBox *CheckBox4 = nullptr;
    vcl::TRadioButton *RadioButton4 = nullptr;
    vcl::TCheckBox *CheckBox7 = nullptr;
    vcl::TTabbedNotebook *TabbedNotebook1 = nullptr;
    vcl::TLabel *Label10 = nullptr;
    vcl::TCheckBox *CheckBox5 = nullptr;
    vcl::TLabel *Label11 = nullptr;
    vcl::TRadioButton *RadioButton5 = nullptr;
    vcl::TCheckBox *CheckBox6 = nullptr;
    vcl::TRadioButton *RadioButton6 = nullptr;
    vcl::TTabSet *TabSet1 = nullptr;

    // Event handlers.
    void SpeedButton1Click(QObject *Sender);
    void abbruchClick(QObject *Sender);
    // AllowChange is a reference, so what the handler writes there reaches the code that raised
    // the event.
    void TabSet1Change(QObject *Sender, int NewTab, bool &AllowChange);
    void TabbedNotebook1Change(QObject *Sender, int NewTab, bool &AllowChange);

private:
    void CreateDecorations();
    void CreateLabels();
    void CreateButtonsAndBoxes();
    void CreatePageControls();

    // Guards the tab synchronisation against re-entry.
    bool Syncing = false;
};

// The program's main form, created first at start-up.
extern Tttestform *ttestform;
