#include "shortcut.h"

#include "analysis.h"
#include "glyphs.h"
#include "vcl/dialogs.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"
#include "vcl/notebooks.h"

#include <QStyle>
#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <typeinfo>
#include <utility>

using namespace vcl;

Ttshortcut *tshortcut = nullptr;

namespace {

// Columns of the caption table.
constexpr qint32 NrColumn = 0;
constexpr qint32 MarkColumn = 1;
constexpr qint32 TypeColumn = 2;
constexpr qint32 NameColumn = 3;
constexpr qint32 CaptionColumn = 4;
// Only for form files: where each row is.
constexpr qint32 WhereColumn = 5;

const QString NoMark;
const QString NoShortcutMark = QStringLiteral("x");
const QString MissingMark = QStringLiteral("?");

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
    PanelBitBtn,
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
    if (dynamic_cast<TPanelBitBtn *>(control))
        return ControlKind::PanelBitBtn;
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

// A number's decimal digits, formatted on the stack, after a leading character
// when one is given: the table shows one number per row, and a mark's "=n" is
// measured without making its string.
struct Digits
{
    explicit Digits(qint32 value, char16_t lead = 0)
    {
        if (lead)
            chars[count++] = lead;
        char text[12];
        const char *const end = std::to_chars(text, text + sizeof text, value).ptr;
        for (const char *c = text; c != end; ++c)
            chars[count++] = char16_t(*c);
    }
    QStringView View() const { return QStringView(chars, count); }

    char16_t chars[13];
    qsizetype count = 0;
};

} // namespace

QString NumText(qint32 value)
{
    return Digits(value).View().toString();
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
    grid->SetToldColumn(
        MarkColumn,
        {[this](qint32 row) { return MarkCellText(row); },
         [this](qint32 row, const QString &text) { MarkCellWritten(row, text); },
         [this](qint32 row, TCanvas &canvas) { return MarkCellWidth(row, canvas); }});
    grid->OnTextChanged = [this](qint32 column, qint32 row) {
        if (column == CaptionColumn)
            RowChanged(row);
    };
    grid->OnDblClick = [this](QObject *sender) { textfeldDblClick(sender); };
    grid->setAccessibleName(QStringLiteral("Captions"));
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, grid](const QModelIndex &current) {
                if (RowChosen)
                    RowChosen(current.isValid() ? current.row() + grid->FixedRows() : -1);
            });
    grid->viewport()->installEventFilter(this);
    grid->stackUnder(editlabel);
    QWidget::setTabOrder(autoassign, grid);
    return grid;
}

// ---- A form file's dialog

namespace {

// The dialog's size as its definition gives it; a form file's grows from it.
constexpr int DesignedWidth = 505;
constexpr int DesignedHeight = 287;

QColor Mixed(const QColor &base, const QColor &accent, double share)
{
    return QColor::fromRgbF(float(base.redF() + (accent.redF() - base.redF()) * share),
                            float(base.greenF() + (accent.greenF() - base.greenF()) * share),
                            float(base.blueF() + (accent.blueF() - base.blueF()) * share));
}

} // namespace

void Ttshortcut::ShowFormFile(const QString &fileName)
{
    SetCaption(QStringLiteral("Quellmar \u2013 ") + fileName);
    if (formFile)
        return;
    formFile = true;
    setMinimumSize(DesignedWidth, DesignedHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlags(windowFlags() & ~Qt::MSWindowsFixedSizeDialogHint);
    textfeld->CellColor = [this](qint32 column, qint32 row) {
        return column == MarkColumn ? MarkColor(row) : QColor();
    };
    textfeld->CellHint = [this](qint32 column, qint32 row) {
        return column == MarkColumn ? MarkHint(row) : QString();
    };
    RefreshGrid();
}

// The controls keep their distances to the edges the definition gives them:
// the bevel and the grid grow, the buttons stay by the right edge.
void Ttshortcut::resizeEvent(QResizeEvent *event)
{
    TForm::resizeEvent(event);
    if (!formFile)
        return;
    const int dx = qMax(0, width() - DesignedWidth);
    const int dy = qMax(0, height() - DesignedHeight);
    Bevel2->SetBounds(4, 4, 397 + dx, 281 + dy);
    textfeld->SetBounds(12, 12, 381 + dx, 265 + dy);
    for (TBitBtn *button : {OKBtn, CancelBtn, autoassign, editlabel, clearall, noshortcut})
        button->move(404 + dx, button->y());
    if (wholeform)
        wholeform->move(404 + dx, wholeform->y());
    FitCaptionColumn();
}

void Ttshortcut::FitCaptionColumn()
{
    if (!formFile)
        return;
    // The Caption column, not the Where column after it, takes the room left.
    TStringGrid &grid = *textfeld;
    int others = 0;
    for (qint32 c = 0; c < grid.ColCount(); ++c) {
        if (c != CaptionColumn)
            others += grid.ColWidths(c);
    }
    const int fitted = qMax(1, grid.ColumnTextWidth(CaptionColumn, Canvas())) + 5;
    const int wanted = qMax(fitted, grid.viewport()->width() - others);
    if (grid.ColWidths(CaptionColumn) != wanted)
        grid.SetColWidths(CaptionColumn, wanted);
}

int Ttshortcut::FittingWidth()
{
    TStringGrid &grid = *textfeld;
    int columns = qMax(1, grid.ColumnTextWidth(CaptionColumn, Canvas())) + 5;
    for (qint32 c = 0; c < grid.ColCount(); ++c) {
        if (c != CaptionColumn)
            columns += grid.ColWidths(c);
    }
    // Room for the grid's frame and a vertical scroll bar besides the columns;
    // the rest of the dialog keeps its designed width.
    const int gridWidth = columns + 2 * grid.frameWidth()
        + grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    return DesignedWidth + qMax(0, gridWidth - 381);
}

QColor Ttshortcut::MarkColor(qint32 row) const
{
    const QPalette &colors = textfeld->palette();
    const QColor base = colors.color(QPalette::Base);
    const QString mark = MarkCellText(row);
    if (mark.startsWith(u'=') || IsRepeated(row))
        return Mixed(base, QColor(230, 40, 40), 0.4);
    if (mark == MissingMark)
        return Mixed(base, QColor(240, 170, 0), 0.4);
    if (mark == NoShortcutMark)
        return Mixed(base, colors.color(QPalette::Mid), 0.5);
    return {};
}

bool Ttshortcut::IsRepeated(qint32 row) const
{
    return row >= 1 && size_t(row) <= repeats.size() && repeats[size_t(row - 1)] > 0;
}

QString RepeatText(bool repeats, qint32 row, const QString &caption, const QString &name,
                   const QString &where)
{
    QString text = (repeats ? QStringLiteral("repeats row %1 \"%2\" (%3)")
                            : QStringLiteral("repeated by row %1 \"%2\" (%3)"))
                       .arg(NumText(row), caption, name);
    if (!where.isEmpty())
        text += u' ' + where;
    return text;
}

QString Ttshortcut::MarkHint(qint32 row) const
{
    const std::vector<shortcuts::Mark> &shownMarks = live.Marks();
    if (row < 1 || size_t(row) > shownMarks.size())
        return {};
    auto side = [this](bool repeating, qint32 other) {
        return RepeatText(repeating, other, textfeld->Cells(CaptionColumn, other),
                          textfeld->Cells(NameColumn, other),
                          size_t(other - 1) < RowPhrases.size() ? RowPhrases[size_t(other - 1)]
                                                                : QString());
    };
    QStringList lines;
    const shortcuts::Mark &own = shownMarks[size_t(row - 1)];
    if (own.kind == shortcuts::Mark::Kind::Repeat)
        lines << side(true, own.source);
    if (IsRepeated(row)) {
        // A letter used many times lists its first few repeats.
        constexpr int Listed = 8;
        int more = 0;
        for (qint32 other = row + 1; other <= qint32(shownMarks.size()); ++other) {
            const shortcuts::Mark &mark = shownMarks[size_t(other - 1)];
            if (mark.kind != shortcuts::Mark::Kind::Repeat || mark.source != row)
                continue;
            if (lines.size() < Listed)
                lines << side(false, other);
            else
                ++more;
        }
        if (more > 0)
            lines << QStringLiteral("and %1 more").arg(more);
    }
    return lines.join(u'\n');
}

bool Ttshortcut::eventFilter(QObject *watched, QEvent *event)
{
    // The room for the Caption column changes with the dialog and the scroll bars.
    if (formFile && event->type() == QEvent::Resize && watched == textfeld->viewport())
        FitCaptionColumn();
    return TForm::eventFilter(watched, event);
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
    // A scan judges every row anew: no row needs telling of its change.
    const auto changed = std::exchange(textfeld->OnTextChanged, nullptr);

    // Each text is measured as it is stored, while it is at hand: fitting the
    // columns afterwards would fetch every one from memory again. A type name
    // is shared by many rows and measured once; each remembered one is held,
    // so its data cannot come to stand for another text.
    TCanvas &canvas = Canvas();
    struct TypeWidth
    {
        QString type;
        int width = -1;
    };
    std::array<TypeWidth, 16> typeWidths;
    auto WidthOfType = [&](const QString &type) {
        TypeWidth &slot = typeWidths[(quintptr(type.constData()) >> 4) % typeWidths.size()];
        if (slot.width < 0 || slot.type.constData() != type.constData()
            || slot.type.size() != type.size())
            slot = {type, canvas.TextWidth(type)};
        return slot.width;
    };
    // The marks' letters, found while the captions are at hand, for the
    // refresh that follows.
    scannedLetters.clear();
    // A form file's opener judges the rows the scan will find: room for them
    // all at once.
    if (Competition && !WriteBack) {
        textfeld->ReserveRows(qint32(Competition->rows.size()) + 1);
        scannedLetters.reserve(Competition->rows.size());
    }
    auto AddRow = [&](const QString &type, const QString &name, const QString &caption) {
        textfeld->SetRowMeasured(RowCounter,
                                 {{NrColumn, NumText(RowCounter)},
                                  {TypeColumn, type, WidthOfType(type)},
                                  {NameColumn, name},
                                  {CaptionColumn, caption}},
                                 canvas);
        scannedLetters.push_back(shortcuts::Folded(shortcuts::LetterOf(caption)));
        ++RowCounter;
    };
    // Read in place: writing a control's caption never writes the table.
    auto NextCaption = [&] { return textfeld->Cells(CaptionColumn, RowCounter++); };

    // One caption of the control itself.
    auto VisitCaption = [&](TControl *control, const QString &type) {
        if (WriteBack)
            control->SetCaption(NextCaption());
        else
            AddRow(type, control->Name(), control->Caption());
    };
    // Every entry of a string list, under the owner's name, or for a real
    // form's pages, each under its page's own name.
    auto VisitStrings
        = [&](TControl *owner, TStrings &strings, const QString &type, bool pageNames = false) {
              for (int i = 0; i < strings.Count(); ++i) {
                  if (WriteBack)
                      strings.Put(i, NextCaption());
                  else
                      AddRow(type,
                             pageNames && strings.Objects(i) ? strings.Objects(i)->objectName()
                                                             : owner->Name(),
                             strings.Get(i));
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

    // A real form's rows name the classes as its file does.
    const bool real = WalkKinds == Kinds::RealForms;
    static const QString checkBox = QStringLiteral("TCheckBox");
    static const QString radioButton = QStringLiteral("TRadioButton");
    static const QString radioGroup = QStringLiteral("TRadioGroup");
    static const QString tabSet = QStringLiteral("TTabSet");
    static const QString tabPage = QStringLiteral("TTabPage");
    static const QString panelBitBtn = QStringLiteral("TPanelBitBtn");
    static const QString menuItem = QStringLiteral("TMenuItem");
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
        case ControlKind::PanelBitBtn: return ControlKind::BitBtn;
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
        case ControlKind::CheckBox: VisitCaption(control, real ? checkBox : checkbox); break;
        case ControlKind::RadioButton: VisitCaption(control, real ? radioButton : radiobox); break;
        case ControlKind::RadioGroup:
            VisitStrings(control, static_cast<TRadioGroup *>(control)->Items(),
                         real ? radioGroup : radiogroup);
            break;
        case ControlKind::TabSet:
            VisitStrings(control, static_cast<TTabSet *>(control)->Tabs(), real ? tabSet : tabset);
            break;
        case ControlKind::TabbedNotebook: {
            auto *tabbed = static_cast<TTabbedNotebook *>(control);
            VisitStrings(control, tabbed->Pages(), real ? tabPage : tabbednotebook, real);
            VisitPages(tabbed->Pages());
            break;
        }
        case ControlKind::Notebook: VisitPages(static_cast<TNotebook *>(control)->Pages()); break;
        case ControlKind::BitBtn: VisitCaption(control, bitbtn); break;
        case ControlKind::Button: VisitCaption(control, button); break;
        case ControlKind::PanelBitBtn: VisitCaption(control, panelBitBtn); break;
        case ControlKind::GroupBox: VisitChildren(static_cast<TGroupBox *>(control)); break;
        case ControlKind::Panel: VisitChildren(static_cast<TPanel *>(control)); break;
        case ControlKind::PageControl: {
            auto *pages = static_cast<TPageControl *>(control);
            VisitStrings(control, pages->Pages(), tabsheet, true);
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

    // A real form's menus follow its controls, each item before its submenu's.
    std::function<void(const std::vector<TMenuItem *> &)> VisitItems
        = [&](const std::vector<TMenuItem *> &items) {
              for (TMenuItem *item : items) {
                  if (WriteBack)
                      item->SetCaption(NextCaption());
                  else
                      AddRow(menuItem, item->Name(), item->Caption());
                  VisitItems(item->Items());
              }
          };

    if (WriteBack && WriteRows) {
        const qint32 count = qMax(textfeld->RowCount() - 1, 0);
        WriteRows(count, [&](qint32 row) { return textfeld->Cells(CaptionColumn, row); });
        RowCounter = count + 1;
    } else if (!WriteBack && ListRows) {
        ListRows(AddRow);
    } else if (TargetForm) {
        VisitChildren(TargetForm);
        if (real) {
            for (TMenu *menu : Menus(TargetForm))
                VisitItems(menu->Items());
        }
    }

    // A form file's rows say where each is; the demo's table keeps its five
    // columns.
    if (!WriteBack) {
        const bool places = !RowPlaces.empty();
        ShowWholeFormChoice(Competition != nullptr);
        if (places != (textfeld->ColCount() > WhereColumn))
            textfeld->SetColCount(places ? WhereColumn + 1 : WhereColumn);
        if (places) {
            textfeld->SetCells(WhereColumn, 0, QStringLiteral("Where"));
            for (qint32 row = 1; row < RowCounter; ++row)
                textfeld->SetCells(WhereColumn, row,
                                   size_t(row - 1) < RowPlaces.size() ? RowPlaces[size_t(row - 1)]
                                                                      : QString());
        }
    }

    textfeld->OnTextChanged = changed;
    if (!WriteBack) {
        // The scanned rows start without marks; the rows beyond keep theirs.
        for (auto written = writtenMarks.begin(); written != writtenMarks.end();) {
            if (written->first < RowCounter)
                written = writtenMarks.erase(written);
            else
                ++written;
        }
        live.Reset({}, {}, ActiveScopes());
        changedRows.clear();
        allChanged = true;
        refreshed = {};
        textfeld->FitStore();
        // The marks keep the letters: without the room they grew into.
        if (scannedLetters.capacity() > scannedLetters.size() + scannedLetters.size() / 8)
            scannedLetters.shrink_to_fit();
    }
    textfeld->SetRowCount(RowCounter);
    if (!WriteBack || TableState() != refreshed)
        RefreshGrid();
}

// ---- The analysis

// Captions of the data rows, and which of them want no letter.
std::vector<QString> Ttshortcut::AnalysedCaptions() const
{
    const qint32 n = textfeld->RowCount() - 1;
    std::vector<QString> captions;
    captions.reserve(size_t(qMax(n, 0)));
    for (qint32 row = 1; row <= n; ++row)
        captions.push_back(textfeld->Cells(CaptionColumn, row));
    return captions;
}

std::vector<bool> Ttshortcut::NoShortcutRows(qint32 count) const
{
    std::vector<bool> rows(count);
    if (!writtenMarks.empty()) {
        for (qint32 row = 1; row <= count; ++row)
            rows[row - 1] = WantsNone(row);
        return rows;
    }
    // Nothing written since the last refresh: the marks say it all.
    const std::vector<shortcuts::Mark> &marks = live.Marks();
    const size_t judged = qMin(size_t(qMax(count, 0)), marks.size());
    for (size_t p = 0; p < judged; ++p)
        rows[p] = marks[p].kind == shortcuts::Mark::Kind::NoShortcut;
    return rows;
}

// Whether the row's mark cell reads "x", told without building its text.
bool Ttshortcut::WantsNone(qint32 row) const
{
    if (!writtenMarks.empty()) {
        if (const auto written = writtenMarks.find(row); written != writtenMarks.end())
            return written->second == NoShortcutMark;
    }
    return row >= 1 && size_t(row - 1) < live.Size()
        && live.Marks()[size_t(row - 1)].kind == shortcuts::Mark::Kind::NoShortcut;
}

QString Ttshortcut::MarkCellText(qint32 row) const
{
    if (!writtenMarks.empty()) {
        if (const auto written = writtenMarks.find(row); written != writtenMarks.end())
            return written->second;
    }
    if (row < 1 || size_t(row - 1) >= live.Size())
        return NoMark;
    return shortcuts::MarkText(live.Marks()[size_t(row - 1)]);
}

// The width of MarkCellText(row): a column of "=n" marks is measured at every
// opening, and making each string only to measure it cost more than the rest
// of the column's fitting.
int Ttshortcut::MarkCellWidth(qint32 row, TCanvas &canvas) const
{
    if (!writtenMarks.empty()) {
        if (const auto written = writtenMarks.find(row); written != writtenMarks.end())
            return canvas.TextWidth(written->second);
    }
    if (row < 1 || size_t(row - 1) >= live.Size())
        return 0;
    const shortcuts::Mark &mark = live.Marks()[size_t(row - 1)];
    switch (mark.kind) {
    case shortcuts::Mark::Kind::NoShortcut: return canvas.TextWidth(NoShortcutMark);
    case shortcuts::Mark::Kind::Missing: return canvas.TextWidth(MissingMark);
    case shortcuts::Mark::Kind::Repeat: return canvas.ViewWidth(Digits(mark.source, u'=').View());
    case shortcuts::Mark::Kind::None: break;
    }
    return 0; // an empty text
}

// A mark cell written by anyone but the refresh: its text stands until the
// next refresh judges the row.
void Ttshortcut::MarkCellWritten(qint32 row, const QString &text)
{
    if (MarkCellText(row) == text)
        return;
    writtenMarks[row] = text;
    RowChanged(row);
    textfeld->TextChanged(MarkColumn, row);
}

void Ttshortcut::RowChanged(qint32 row)
{
    if (allChanged)
        return;
    // Rows written again and again before a refresh are judged all at once.
    if (changedRows.size() > 2 * live.Size() + 64) {
        changedRows.clear();
        allChanged = true;
        return;
    }
    changedRows.push_back(row);
}

// Cells told one by one keep the widths of the others; when most rows changed
// and few marks are "=n", whose texts cost most to make and measure, telling
// the whole column costs less.
void Ttshortcut::TellMarks(const std::vector<qint32> &rows, qint32 offset)
{
    TStringGrid &grid = *textfeld;
    const size_t n = live.Size();
    if (rows.size() > n / 4) {
        const std::vector<shortcuts::Mark> &marks = live.Marks();
        const size_t repeating
            = size_t(std::count_if(marks.begin(), marks.end(), [](const shortcuts::Mark &mark) {
                  return mark.kind == shortcuts::Mark::Kind::Repeat;
              }));
        if (repeating < n / 8) {
            grid.TextsChanged(MarkColumn);
            return;
        }
    }
    for (const qint32 row : rows)
        grid.TextChanged(MarkColumn, row + offset);
}

void Ttshortcut::CountRepeats(const shortcuts::Mark &mark, qint32 by)
{
    if (mark.kind == shortcuts::Mark::Kind::Repeat && mark.source >= 1
        && size_t(mark.source) <= repeats.size())
        repeats[size_t(mark.source - 1)] += by;
}

const shortcuts::Scopes &Ttshortcut::ActiveScopes() const
{
    static const shortcuts::Scopes flat;
    if (!Competition)
        return flat;
    if (!WholeForm)
        return *Competition;
    if (flattenedFrom != Competition) {
        flattened = Competition->Flattened();
        flattenedFrom = Competition;
    }
    return flattened;
}

void Ttshortcut::ShowWholeFormChoice(bool shown)
{
    if (!shown && !wholeform)
        return;
    if (!wholeform) {
        // Only a form file has scopes to choose between; the demo's dialog
        // never makes this control.
        wholeform = new TCheckBox(this);
        wholeform->SetName(QStringLiteral("wholeform"));
        wholeform->SetCaption(QStringLiteral("Whole form"));
        wholeform->SetBounds(404, 220, 97, 20);
        wholeform->setToolTip(
            QStringLiteral("Judge the form as one set: every letter unique, whatever page or "
                           "menu a caption is on"));
        QObject::connect(wholeform, &QCheckBox::toggled, this, [this](bool checked) {
            WholeForm = checked;
            RefreshGrid();
        });
    }
    wholeform->setChecked(WholeForm);
    wholeform->setVisible(shown);
}

std::u32string Ttshortcut::ShortcutLetters() const
{
    return shortcuts::Letters(AnalysedCaptions());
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
    // A scan found the letters as it stored the captions; they serve this
    // refresh alone.
    std::u32string letters = std::exchange(scannedLetters, {});
    // A table unchanged since the last refresh is described by its marks and
    // sizes already: a command that changed nothing costs nothing, however
    // many rows there are.
    const Refreshed state = TableState();
    if (state == refreshed)
        return;
    TStringGrid &grid = *textfeld;
    const qint32 n = qMax(grid.RowCount() - 1, 0);
    const bool judgedAlike = state.rows == refreshed.rows
        && state.competition == refreshed.competition && state.wholeForm == refreshed.wholeForm
        && state.formFile == refreshed.formFile && live.Size() == size_t(n);
    if (allChanged || !judgedAlike) {
        // Every row judged anew: after a scan, or when what the rows are
        // judged by changed.
        const bool scanned = letters.size() == size_t(n);
        if (!scanned)
            letters.assign(size_t(n), 0);
        std::vector<bool> wishes(size_t(n), false);
        for (qint32 row = 1; row <= n; ++row) {
            if (!scanned)
                letters[size_t(row - 1)]
                    = shortcuts::Folded(shortcuts::LetterOf(grid.StoredText(CaptionColumn, row)));
            wishes[size_t(row - 1)] = WantsNone(row);
        }
        const std::vector<shortcuts::Mark> before = live.Marks();
        live.Reset(std::move(letters), wishes, ActiveScopes());
        const std::vector<shortcuts::Mark> &marks = live.Marks();
        if (before.size() != size_t(n)) {
            // After a scan every cell is new.
            for (qint32 row = 1; row <= n && !writtenMarks.empty(); ++row)
                writtenMarks.erase(row);
            grid.TextsChanged(MarkColumn);
        } else {
            std::vector<qint32> told;
            for (qint32 row = 1; row <= n; ++row) {
                const size_t p = size_t(row - 1);
                if ((!writtenMarks.empty() && writtenMarks.erase(row) > 0)
                    || before[p].kind != marks[p].kind || before[p].source != marks[p].source)
                    told.push_back(row);
            }
            TellMarks(told, 0);
        }
        if (formFile) {
            repeats.assign(size_t(n), 0);
            for (const shortcuts::Mark &mark : marks)
                CountRepeats(mark, 1);
        }
    } else {
        // Only the rows written since, and the rows their letters and wishes
        // can reach.
        // Commands change rows top to bottom, so the list is mostly in order.
        if (!std::is_sorted(changedRows.begin(), changedRows.end()))
            std::sort(changedRows.begin(), changedRows.end());
        changedRows.erase(std::unique(changedRows.begin(), changedRows.end()), changedRows.end());
        for (const qint32 row : changedRows) {
            if (row < 1 || row > n)
                continue;
            const size_t p = size_t(row - 1);
            const char32_t letter
                = shortcuts::Folded(shortcuts::LetterOf(grid.StoredText(CaptionColumn, row)));
            const bool wish = WantsNone(row);
            if (writtenMarks.erase(row) > 0)
                grid.TextChanged(MarkColumn, row); // it showed what was written
            if (letter != live.Letters()[p]
                || wish != (live.Marks()[p].kind == shortcuts::Mark::Kind::NoShortcut))
                live.Change(p, letter, wish);
        }
        std::vector<shortcuts::Mark> before;
        const std::vector<qint32> changed = live.Update(formFile ? &before : nullptr);
        TellMarks(changed, 1);
        if (formFile) {
            repeats.resize(size_t(n), 0);
            for (size_t i = 0; i < changed.size(); ++i) {
                CountRepeats(before[i], -1);
                CountRepeats(live.Marks()[size_t(changed[i])], 1);
            }
        }
    }
    changedRows.clear();
    allChanged = false;
    if (formFile)
        grid.viewport()->update();
    FitGrid();
    FitCaptionColumn();
    refreshed = TableState();
}

Ttshortcut::Refreshed Ttshortcut::TableState()
{
    return {textfeld->TextChanges(),
            textfeld->RowCount(),
            Canvas().FontGeneration(),
            Competition.get(),
            WholeForm,
            formFile};
}

std::vector<bool> Ttshortcut::NoShortcutMarks() const
{
    return NoShortcutRows(qMax(textfeld->RowCount() - 1, 0));
}

void Ttshortcut::SetNoShortcutMarks(const std::vector<bool> &rows)
{
    const qint32 count = qMin(qint32(rows.size()), textfeld->RowCount() - 1);
    for (qint32 row = 1; row <= count; ++row) {
        if (rows[size_t(row - 1)])
            textfeld->SetCells(MarkColumn, row, NoShortcutMark);
    }
    RefreshGrid();
}

// ---- The commands

void Ttshortcut::AutoAssign()
{
    // The captions are read in place: nothing writes the grid before the
    // assignments are made.
    TStringGrid &grid = *textfeld;
    const qint32 n = qMax(grid.RowCount() - 1, 0);
    auto captionOf = [&grid](size_t p) -> const QString & {
        return grid.StoredText(CaptionColumn, qint32(p) + 1);
    };
    // Nothing written since the last refresh: the letters it judged are the
    // captions' letters, and only the rows without one are read.
    const bool judged = TableState() == refreshed && live.Size() == size_t(n)
        && writtenMarks.empty() && changedRows.empty() && !allChanged;
    // The wishes judged are the marks' too.
    std::vector<shortcuts::Assignment> assigned = judged
        ? assigner.Run(live.Letters(), captionOf, live.WantsNone(), ActiveScopes())
        : assigner.Run(size_t(n), captionOf, NoShortcutRows(n), ActiveScopes());
    if (judged) {
        // The rows served each hold a letter no row they compete with holds:
        // only their own marks change, from "?" to none, so the refresh has
        // nothing left to judge.
        live.Assigned(assigned);
    }
    // The new captions go into the grid in one write, measured as they go.
    std::vector<TStringGrid::RowText> captions;
    captions.reserve(assigned.size());
    for (shortcuts::Assignment &assignment : assigned)
        captions.push_back({assignment.row, std::move(assignment.caption)});
    // Rows the analysis judged need not be listed for the refresh.
    auto listChanged = judged ? std::exchange(grid.OnTextChanged, nullptr) : nullptr;
    grid.SetColumnCells(CaptionColumn, captions, Canvas());
    if (judged) {
        grid.OnTextChanged = std::move(listChanged);
        // The mark cells are told with their new width, that of an empty
        // mark, so the mark column's width follows from them without a fresh
        // look at every mark.
        std::vector<qint32> served;
        served.reserve(assigned.size());
        for (const shortcuts::Assignment &assignment : assigned)
            served.push_back(assignment.row);
        grid.TextsChanged(MarkColumn, served, 0);
    }
    RefreshGrid();
}

void Ttshortcut::RemoveShortcut(qint32 row)
{
    // A caption that shows "&" as it is has no marking ampersand to remove.
    if (ActiveScopes().RowAt(size_t(row - 1)).part == shortcuts::Part::Literal)
        return;
    const QString caption = textfeld->Cells(CaptionColumn, row);
    if (caption.contains(u'&'))
        textfeld->SetCells(CaptionColumn, row, shortcuts::WithoutMarks(caption));
}

void Ttshortcut::autoassignClick(QObject *)
{
    AutoAssign();
}

void Ttshortcut::clearallClick(QObject *)
{
    // The captions are read in place and the changed ones written in one go,
    // as RemoveShortcut would change them row by row.
    TStringGrid &grid = *textfeld;
    const shortcuts::Scopes &scopes = ActiveScopes();
    std::vector<TStringGrid::RowText> cleared;
    for (qint32 row = 1; row < grid.RowCount(); ++row) {
        if (scopes.RowAt(size_t(row - 1)).part == shortcuts::Part::Literal)
            continue;
        const QString &caption = grid.StoredText(CaptionColumn, row);
        if (caption.contains(u'&'))
            cleared.push_back({row, shortcuts::WithoutMarks(caption)});
    }
    grid.SetColumnCells(CaptionColumn, cleared, Canvas());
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
        // The OK kind has already set the result, which would close the dialog in
        // the first event loop to run, a message box's among them; it waits until
        // the captions are accepted.
        SetModalResult(mrNone);
        std::vector<QString> captions;
        captions.reserve(size_t(qMax(textfeld->RowCount() - 1, 0)));
        for (qint32 row = 1; row < textfeld->RowCount(); ++row)
            captions.push_back(textfeld->Cells(CaptionColumn, row));
        if (!AcceptCaptions(captions))
            return;
        SetModalResult(mrOk);
    }
    ScanForm(true);
}
