#include "shortcut.h"

#include "analysis.h"
#include "glyphs.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/notebooks.h"

#include <functional>
#include <typeinfo>

using namespace vcl;

Ttshortcut *tshortcut = nullptr;

namespace {

// Columns of the caption table.
constexpr qint32 NrColumn = 0;
constexpr qint32 MarkColumn = 1;
constexpr qint32 TypeColumn = 2;
constexpr qint32 NameColumn = 3;
constexpr qint32 CaptionColumn = 4;

const QString NoMark;
const QString NoShortcutMark = QStringLiteral("x");
const QString MissingMark = QStringLiteral("?");

// Whether a mark cell already reads "=" and the source row's number, told
// without building the text: most repeat marks stay as they are.
bool ReadsRepeat(const QString &cell, qint32 source)
{
    char16_t digits[12];
    int count = 0;
    for (qint32 rest = source; rest > 0; rest /= 10)
        digits[count++] = char16_t(u'0' + rest % 10);
    if (cell.size() != count + 1 || cell[0] != u'=')
        return false;
    for (int i = 0; i < count; ++i) {
        if (cell[1 + i] != digits[count - 1 - i])
            return false;
    }
    return true;
}

// The rows of the walk's class tests.
enum class ControlKind {
    Label,
    CheckBox,
    RadioButton,
    RadioGroup,
    TabSet,
    TabbedNotebook,
    Notebook,
    BitBtn,
    Button,
    GroupBox,
    // The further kinds of real form files.
    Panel,
    PageControl,
    CheckGroup,
    StaticText,
    SpeedButton,
    ToggleBox,
    Other
};

// The first matching kind wins: a bit button is a button, so it is tested
// first, and a page control before the tabbed notebook it is.
ControlKind TestKind(TControl *control)
{
    if (dynamic_cast<TPanel *>(control))
        return ControlKind::Panel;
    if (dynamic_cast<TPageControl *>(control))
        return ControlKind::PageControl;
    if (dynamic_cast<TCheckGroup *>(control))
        return ControlKind::CheckGroup;
    if (dynamic_cast<TStaticText *>(control))
        return ControlKind::StaticText;
    if (dynamic_cast<TSpeedButton *>(control))
        return ControlKind::SpeedButton;
    if (dynamic_cast<TToggleBox *>(control))
        return ControlKind::ToggleBox;
    if (dynamic_cast<TLabel *>(control))
        return ControlKind::Label;
    if (dynamic_cast<TCheckBox *>(control))
        return ControlKind::CheckBox;
    if (dynamic_cast<TRadioButton *>(control))
        return ControlKind::RadioButton;
    if (dynamic_cast<TRadioGroup *>(control))
        return ControlKind::RadioGroup;
    if (dynamic_cast<TTabSet *>(control))
        return ControlKind::TabSet;
    if (dynamic_cast<TTabbedNotebook *>(control))
        return ControlKind::TabbedNotebook;
    if (dynamic_cast<TNotebook *>(control))
        return ControlKind::Notebook;
    if (dynamic_cast<TBitBtn *>(control))
        return ControlKind::BitBtn;
    if (dynamic_cast<TButton *>(control))
        return ControlKind::Button;
    if (dynamic_cast<TGroupBox *>(control))
        return ControlKind::GroupBox;
    return ControlKind::Other;
}

// The class tests depend on the control's class alone, so they run once per
// class a form uses, not once per control. A class's type_info may exist twice
// across shared libraries; that only costs it a second entry.
ControlKind KindOf(TControl *control)
{
    static std::vector<std::pair<const std::type_info *, ControlKind>> known;
    const std::type_info *type = &typeid(*control);
    for (const auto &[seen, kind] : known) {
        if (seen == type)
            return kind;
    }
    const ControlKind kind = TestKind(control);
    known.emplace_back(type, kind);
    return kind;
}

} // namespace

QString NumText(qint32 value)
{
    return QString::number(value);
}

Ttshortcut::Ttshortcut(QWidget *parent) : TForm(parent)
{
    SetName(QStringLiteral("tshortcut"));
    SetCaption(QStringLiteral("Quellmar"));
    SetDialogBorder(505, 287);
    SetFont(MakeFont(QStringLiteral("MS Sans Serif"), -11, true));
    SetFontColor(this, Qt::black);
    CreateControls();
    SetActiveControl(OKBtn);
}

void Ttshortcut::CreateControls()
{
    auto makeButton
        = [this](const char *name, int top, const QString &caption, QPixmap (*glyph)()) {
              auto *button = new TBitBtn(this);
              button->SetName(QString::fromLatin1(name));
              button->SetBounds(404, top, 97, 27);
              if (!caption.isEmpty())
                  button->SetCaption(caption);
              button->SetGlyph(glyph, 2);
              return button;
          };

    Bevel2 = new TBevel(this);
    Bevel2->SetName(QStringLiteral("Bevel2"));
    Bevel2->SetBounds(4, 4, 397, 281);

    OKBtn = makeButton("OKBtn", 8, {}, glyphs::okGlyph);
    OKBtn->SetKind(TBitBtn::Kind::OK);
    OKBtn->OnClick = [this](QObject *sender) { OKBtnClick(sender); };

    CancelBtn = makeButton("CancelBtn", 40, {}, glyphs::cancelGlyph);
    CancelBtn->SetKind(TBitBtn::Kind::Cancel);

    autoassign = makeButton("autoassign", 88, QStringLiteral("Autoassign"), glyphs::checkMarkGlyph);
    autoassign->OnClick = [this](QObject *sender) { autoassignClick(sender); };

    editlabel = makeButton("editlabel", 152, QStringLiteral("Edit"), glyphs::circlingArrowsGlyph);
    editlabel->OnClick = [this](QObject *sender) { editlabelClick(sender); };

    clearall = makeButton("clearall", 120, QStringLiteral("Clear all"), glyphs::prohibitionGlyph);
    clearall->OnClick = [this](QObject *sender) { clearallClick(sender); };

    noshortcut
        = makeButton("noshortcut", 184, QStringLiteral("No shortcut"), glyphs::openDoorGlyph);
    noshortcut->OnClick = [this](QObject *sender) { noshortcutClick(sender); };

    Parvex1 = new TParvex(this);
    Parvex1->SetName(QStringLiteral("Parvex1"));
}

// The grid takes the place the definition gives it among the controls, after
// autoassign and before editlabel: in the child order that screen readers and
// drawing follow, and in the tab order.
TStringGrid *Ttshortcut::CreateGrid()
{
    auto *grid = new TStringGrid(this);
    grid->SetName(QStringLiteral("textfeld"));
    grid->SetBounds(12, 12, 381, 265);
    grid->SetColCount(5);
    grid->SetDefaultColWidth(90);
    grid->SetRowCount(100);
    grid->OnDblClick = [this](QObject *sender) { textfeldDblClick(sender); };
    grid->setAccessibleName(QStringLiteral("Captions"));
    grid->stackUnder(editlabel);
    QWidget::setTabOrder(autoassign, grid);
    return grid;
}

void Ttshortcut::setVisible(bool visible)
{
    if (visible)
        textfeld.get();
    TForm::setVisible(visible);
}

// ---- The walk

void Ttshortcut::ScanForm(bool WriteBack)
{
    textfeld->SetCells(NrColumn, 0, QStringLiteral("Nr"));
    textfeld->SetCells(MarkColumn, 0, QString());
    textfeld->SetCells(TypeColumn, 0, QStringLiteral("Typ"));
    textfeld->SetCells(NameColumn, 0, QStringLiteral("Name"));
    textfeld->SetCells(CaptionColumn, 0, QStringLiteral("Caption"));

    // The data row the next caption fills or is read from; 32 bits, so forms of
    // any size keep their rows in order.
    qint32 RowCounter = 1;

    // Each text is measured as it is stored, while it is at hand: fitting the
    // columns afterwards would fetch every one from memory again.
    TCanvas &canvas = Canvas();
    auto Store = [&](qint32 column, const QString &text) {
        textfeld->SetCellsMeasured(column, RowCounter, text, canvas);
    };
    auto AddRow = [&](const QString &type, const QString &name, const QString &caption) {
        Store(NrColumn, NumText(RowCounter));
        Store(MarkColumn, NoMark);
        Store(TypeColumn, type);
        Store(NameColumn, name);
        Store(CaptionColumn, caption);
        ++RowCounter;
    };
    // Read in place: writing a control's caption never writes the table.
    auto NextCaption
        = [&]() -> const QString & { return textfeld->Cells(CaptionColumn, RowCounter++); };

    // One caption of the control itself.
    auto VisitCaption = [&](TControl *control, const QString &type) {
        if (WriteBack)
            control->SetCaption(NextCaption());
        else
            AddRow(type, control->Name(), control->Caption());
    };
    // Every entry of a string list, under the owner's name.
    auto VisitStrings = [&](TControl *owner, TStrings &strings, const QString &type) {
        for (int i = 0; i < strings.Count(); ++i) {
            if (WriteBack)
                strings.Put(i, NextCaption());
            else
                AddRow(type, owner->Name(), strings.Get(i));
        }
    };

    std::function<void(TControl *)> VisitControl;
    auto VisitChildren = [&](const QWidget *container) {
        for (TControl *child : ChildControls(container))
            VisitControl(child);
    };
    auto VisitPages = [&](TStrings &pages) {
        for (int i = 0; i < pages.Count(); ++i) {
            if (const QWidget *page = pages.Objects(i))
                VisitChildren(page);
        }
    };

    static const QString label = QStringLiteral("TLabel");
    static const QString checkbox = QStringLiteral("TCheckbox");
    static const QString radiobox = QStringLiteral("TRadiobox");
    static const QString radiogroup = QStringLiteral("TRadiogroup");
    static const QString tabset = QStringLiteral("TTabset");
    static const QString tabbednotebook = QStringLiteral("TTabbednotebook");
    static const QString bitbtn = QStringLiteral("TBitBtn");
    static const QString button = QStringLiteral("TButton");

    static const QString tabsheet = QStringLiteral("TTabSheet");
    static const QString checkgroup = QStringLiteral("TCheckGroup");
    static const QString statictext = QStringLiteral("TStaticText");
    static const QString speedbutton = QStringLiteral("TSpeedButton");
    static const QString togglebox = QStringLiteral("TToggleBox");

    // The classic walk knows a page control only as the tabbed notebook it is,
    // and none of the other kinds of real form files.
    auto ClassicKind = [](ControlKind kind) {
        switch (kind) {
        case ControlKind::PageControl: return ControlKind::TabbedNotebook;
        case ControlKind::Panel:
        case ControlKind::CheckGroup:
        case ControlKind::StaticText:
        case ControlKind::SpeedButton:
        case ControlKind::ToggleBox: return ControlKind::Other;
        default: return kind;
        }
    };

    VisitControl = [&](TControl *control) {
        const ControlKind kind
            = WalkKinds == Kinds::RealForms ? KindOf(control) : ClassicKind(KindOf(control));
        switch (kind) {
        case ControlKind::Label: VisitCaption(control, label); break;
        case ControlKind::CheckBox: VisitCaption(control, checkbox); break;
        case ControlKind::RadioButton: VisitCaption(control, radiobox); break;
        case ControlKind::RadioGroup:
            VisitStrings(control, static_cast<TRadioGroup *>(control)->Items(), radiogroup);
            break;
        case ControlKind::TabSet:
            VisitStrings(control, static_cast<TTabSet *>(control)->Tabs(), tabset);
            break;
        case ControlKind::TabbedNotebook: {
            auto *tabbed = static_cast<TTabbedNotebook *>(control);
            VisitStrings(control, tabbed->Pages(), tabbednotebook);
            VisitPages(tabbed->Pages());
            break;
        }
        case ControlKind::Notebook: VisitPages(static_cast<TNotebook *>(control)->Pages()); break;
        case ControlKind::BitBtn: VisitCaption(control, bitbtn); break;
        case ControlKind::Button: VisitCaption(control, button); break;
        case ControlKind::GroupBox: VisitChildren(static_cast<TGroupBox *>(control)); break;
        case ControlKind::Panel: VisitChildren(static_cast<TPanel *>(control)); break;
        case ControlKind::PageControl: {
            auto *pages = static_cast<TPageControl *>(control);
            VisitStrings(control, pages->Pages(), tabsheet);
            VisitPages(pages->Pages());
            break;
        }
        case ControlKind::CheckGroup:
            VisitStrings(control, static_cast<TCheckGroup *>(control)->Items(), checkgroup);
            break;
        case ControlKind::StaticText: VisitCaption(control, statictext); break;
        case ControlKind::SpeedButton: VisitCaption(control, speedbutton); break;
        case ControlKind::ToggleBox: VisitCaption(control, togglebox); break;
        case ControlKind::Other: break; // skipped, and whatever it contains with it
        }
    };

    if (TargetForm)
        VisitChildren(TargetForm);

    textfeld->SetRowCount(RowCounter);
    if (!WriteBack || TableState() != refreshed)
        RefreshGrid();
}

// ---- The analysis

// Captions of the rows that take part in the analysis, and which of them want
// no letter.
std::vector<QString> Ttshortcut::AnalysedCaptions() const
{
    const qint32 n = qMin(textfeld->RowCount() - 1, qint32(LetterCapacity));
    std::vector<QString> captions;
    captions.reserve(qMax(n, 0));
    for (qint32 row = 1; row <= n; ++row)
        captions.push_back(textfeld->Cells(CaptionColumn, row));
    return captions;
}

std::vector<bool> Ttshortcut::NoShortcutRows(qint32 count) const
{
    std::vector<bool> rows(count);
    for (qint32 row = 1; row <= count; ++row)
        rows[row - 1] = textfeld->Cells(MarkColumn, row) == NoShortcutMark;
    return rows;
}

std::u32string Ttshortcut::ShortcutLetters() const
{
    return shortcuts::Letters(AnalysedCaptions());
}

Ttshortcut::Analysis Ttshortcut::Analyse() const
{
    Analysis analysis {ShortcutLetters(), {}};
    analysis.marks
        = shortcuts::Marks(analysis.letters, NoShortcutRows(qint32(analysis.letters.size())));
    return analysis;
}

// Both mark steps write the marks the analysis settled, each cell only when its
// text changes: a "?" that stays is never cleared in between, and a mark that
// stays is not measured again.
void Ttshortcut::MarkDuplicates()
{
    const Analysis own = refreshing ? Analysis {} : Analyse();
    const Analysis &analysis = refreshing ? *refreshing : own;
    const qint32 n = qint32(analysis.marks.size());
    for (qint32 p = 1; p <= n; ++p) {
        const shortcuts::Mark &mark = analysis.marks[p - 1];
        if (mark.kind == shortcuts::Mark::Kind::Missing) {
            // MarkMissing writes this one; a row that had another mark is cleared.
            const QString &now = textfeld->Cells(MarkColumn, p);
            if (now != MissingMark && !now.isEmpty())
                textfeld->SetCells(MarkColumn, p, NoMark);
            continue;
        }
        if (mark.kind == shortcuts::Mark::Kind::None)
            textfeld->SetCells(MarkColumn, p, NoMark);
        else if (mark.kind == shortcuts::Mark::Kind::NoShortcut)
            textfeld->SetCells(MarkColumn, p, NoShortcutMark);
        else if (!ReadsRepeat(textfeld->Cells(MarkColumn, p), mark.source))
            textfeld->SetCells(MarkColumn, p, shortcuts::MarkText(mark));
    }
}

void Ttshortcut::MarkMissing()
{
    const Analysis own = refreshing ? Analysis {} : Analyse();
    const Analysis &analysis = refreshing ? *refreshing : own;
    for (qint32 p = 1; p <= qint32(analysis.marks.size()); ++p) {
        if (analysis.marks[p - 1].kind == shortcuts::Mark::Kind::Missing)
            textfeld->SetCells(MarkColumn, p, MissingMark);
    }
}

void Ttshortcut::FitGrid()
{
    // Every column as wide as its widest text plus 5, every row as high as its
    // tallest text plus 2; sizes are only assigned when they change. The grid
    // remembers each cell's width, so only changed texts are measured.
    TCanvas &canvas = Canvas();
    const qint32 columns = textfeld->ColCount();
    for (qint32 c = 0; c < columns; ++c) {
        const int w = qMax(1, textfeld->ColumnTextWidth(c, canvas));
        if (textfeld->ColWidths(c) != w + 5)
            textfeld->SetColWidths(c, w + 5);
    }
    // A text's height is the font's line height whatever the text, so the
    // tallest text of every row is that, and all rows are given it at once.
    const int h = qMax(1, canvas.TextHeight(QString()));
    textfeld->SetAllRowHeights(h + 2);
}

void Ttshortcut::RefreshGrid()
{
    // The captions are read and their letters found once for both mark steps.
    // MarkDuplicates clears every mark but "x", so MarkMissing must follow it.
    const Analysis analysis = Analyse();
    refreshing = &analysis;
    MarkDuplicates();
    MarkMissing();
    refreshing = nullptr;
    FitGrid();
    refreshed = TableState();
}

Ttshortcut::Refreshed Ttshortcut::TableState()
{
    return {textfeld->TextChanges(), textfeld->RowCount(), Canvas().FontGeneration()};
}

// ---- The commands

void Ttshortcut::AutoAssign()
{
    const std::vector<QString> captions = AnalysedCaptions();
    for (const shortcuts::Assignment &assigned :
         shortcuts::AutoAssign(captions, NoShortcutRows(qint32(captions.size()))))
        textfeld->SetCells(CaptionColumn, assigned.row, assigned.caption);
    RefreshGrid();
}

void Ttshortcut::RemoveShortcut(qint32 row)
{
    QString caption = textfeld->Cells(CaptionColumn, row);
    if (caption.contains(u'&'))
        textfeld->SetCells(CaptionColumn, row, caption.remove(u'&'));
}

void Ttshortcut::autoassignClick(QObject *)
{
    AutoAssign();
}

void Ttshortcut::clearallClick(QObject *)
{
    for (qint32 row = 1; row < textfeld->RowCount(); ++row)
        RemoveShortcut(row);
    RefreshGrid();
}

void Ttshortcut::noshortcutClick(QObject *)
{
    // With no data row the grid reports the header; it is left alone.
    const qint32 row = textfeld->Selection().Top;
    if (row >= 1 && row < textfeld->RowCount()) {
        textfeld->SetCells(MarkColumn, row, NoShortcutMark);
        RemoveShortcut(row);
    }
    RefreshGrid();
}

void Ttshortcut::editlabelClick(QObject *)
{
    const qint32 row = textfeld->Selection().Top;
    if (row >= 1 && row < textfeld->RowCount()) {
        const QString text = InputBox(QStringLiteral("Change text"), QStringLiteral("&Text"),
                                      textfeld->Cells(CaptionColumn, row));
        textfeld->SetCells(CaptionColumn, row, text);
    }
    RefreshGrid();
}

void Ttshortcut::textfeldDblClick(QObject *Sender)
{
    editlabelClick(Sender);
}

void Ttshortcut::OKBtnClick(QObject *)
{
    if (AcceptCaptions) {
        std::vector<QString> captions;
        captions.reserve(size_t(qMax(textfeld->RowCount() - 1, 0)));
        for (qint32 row = 1; row < textfeld->RowCount(); ++row)
            captions.push_back(textfeld->Cells(CaptionColumn, row));
        if (!AcceptCaptions(captions)) {
            SetModalResult(mrNone);
            return;
        }
    }
    ScanForm(true);
}
