#include "formfile/preview.h"

#include "formfile/builder.h"
#include "formfile/config.h"
#include "formfile/writer.h"
#include "shortcut.h"
#include "vcl/extctrls.h"
#include "vcl/menus.h"
#include "vcl/notebooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <optional>
#include <utility>

namespace formfile {

namespace {

const QString KeysText = QStringLiteral(
    "Any key: optimizer \u00b7 Alt+letter: a control \u00b7 Ctrl+O: open \u00b7 Esc: quit");

// Room between the form and the dialog.
constexpr int Gap = 8;

// The notebook a page belongs to, and the page's number in it.
std::pair<QWidget *, int> NotebookOf(const QWidget *page)
{
    for (QWidget *up = page->parentWidget(); up; up = up->parentWidget()) {
        if (auto *tabbed = dynamic_cast<vcl::TTabbedNotebook *>(up)) {
            for (int i = 0; i < tabbed->Pages().Count(); ++i) {
                if (tabbed->Page(i) == page)
                    return {tabbed, i};
            }
            return {nullptr, -1};
        }
        if (auto *notebook = dynamic_cast<vcl::TNotebook *>(up)) {
            for (int i = 0; i < notebook->Pages().Count(); ++i) {
                if (notebook->Page(i) == page)
                    return {notebook, i};
            }
            return {nullptr, -1};
        }
    }
    return {nullptr, -1};
}

void TurnTo(QWidget *notebook, int index)
{
    if (auto *tabbed = dynamic_cast<vcl::TTabbedNotebook *>(notebook))
        tabbed->SetPageIndex(index);
    else if (auto *plain = dynamic_cast<vcl::TNotebook *>(notebook))
        plain->SetPageIndex(index);
}

// Turns every page on the way up from a control to the front, the outermost
// last. A control that is a page itself gives its notebook and its number.
std::pair<QWidget *, int> TurnPagesTo(QWidget *control, const QWidget *form)
{
    std::pair<QWidget *, int> own {nullptr, -1};
    for (QWidget *up = control; up && up != form; up = up->parentWidget()) {
        if (!dynamic_cast<vcl::TPage *>(up))
            continue;
        const auto [notebook, index] = NotebookOf(up);
        if (!notebook)
            continue;
        TurnTo(notebook, index);
        if (up == control)
            own = {notebook, index};
        up = notebook;
    }
    return own;
}

} // namespace

// A frame drawn over the form around one control, in the palette's highlight
// colour with a line of the base colour on each side, so it stands out on
// light and dark forms alike. It takes no room and no input: the controls
// under it stay where they are and keep their clicks.
class THighlight : public QWidget
{
public:
    explicit THighlight(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("highlight"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    // Around a rectangle of the form; dashed for a control that is not shown.
    void Frame(QWidget *control, const QRect &around, bool shown)
    {
        target = control;
        dashed = !shown;
        // A screen reader that comes upon the frame hears what it frames.
        setAccessibleName(QStringLiteral("Chosen: ") + control->objectName());
        setGeometry(around.adjusted(-Width, -Width, Width, Width));
        raise();
        show();
        update();
    }
    void Clear()
    {
        target = nullptr;
        hide();
    }
    QWidget *Target() const { return target; }

    static constexpr int Width = 3;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect outer = rect().adjusted(0, 0, -1, -1);
        painter.setPen(QPen(palette().color(QPalette::Base), 1));
        painter.drawRect(outer);
        painter.drawRect(outer.adjusted(Width - 1, Width - 1, 1 - Width, 1 - Width));
        QPen pen(palette().color(QPalette::Highlight), Width - 1);
        pen.setJoinStyle(Qt::MiterJoin);
        if (dashed)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawRect(
            QRectF(outer).adjusted(Width / 2.0, Width / 2.0, -Width / 2.0 + 1, -Width / 2.0 + 1));
    }

private:
    QWidget *target = nullptr;
    bool dashed = false;
};

QString PreviewTitle(const FormFile &file)
{
    const QString name = QFileInfo(file.path).fileName();
    const QString caption = ControlCaptions(file).Text(file.Root());
    return caption.isEmpty() ? name : caption + QStringLiteral(" \u2013 ") + name;
}

TFilePreview::TFilePreview(FormFile formFile, ControlsMade made)
    : TFilePreview(std::move(formFile), std::nullopt, made)
{}

TFilePreview::TFilePreview(FormFile formFile, FormCaptions walked, ControlsMade made)
    : TFilePreview(std::move(formFile), std::optional<FormCaptions>(std::move(walked)), made)
{}

TFilePreview::TFilePreview(FormFile formFile, std::optional<FormCaptions> walked, ControlsMade made)
{
    SetName(QStringLiteral("preview"));
    // Wrapped on a narrow form rather than cut.
    statusText = new QLabel(KeysText, this);
    statusText->setObjectName(QStringLiteral("status"));
    statusText->setTextFormat(Qt::PlainText);
    statusText->setWordWrap(true);
    statusText->setMargin(3);
    statusText->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    statusText->setAutoFillBackground(true);
    highlight = new THighlight(this);
    steps = new QTimer(this);
    connect(steps, &QTimer::timeout, this, [this] { BuildSome(); });
    // Menus opened to show a row float above every window, as tooltips do; they
    // would stay above the program the user turned to, so they close while
    // another program is in front and open again when this one is.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) {
                    if (menuShown) {
                        const qint32 row = menuRow;
                        CloseMenus();
                        menuRowAway = row;
                    }
                } else if (menuRowAway) {
                    ShowRow(menuRowAway);
                }
            });
    Begin(std::move(formFile), made == ControlsMade::OnceOptimizerDrawn, std::move(walked));
    ShowError = [this](const QString &message, bool canRetry) {
        QWidget *parent
            = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
        if (!canRetry) {
            QMessageBox::warning(parent, QStringLiteral("Quellmar"), message);
            return false;
        }
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quellmar"), message,
                        QMessageBox::Retry | QMessageBox::Cancel, parent);
        box.setInformativeText(QStringLiteral(
            "Retry saves again. Cancel goes back to the optimizer, with your changes."));
        box.setDefaultButton(QMessageBox::Retry);
        return box.exec() == QMessageBox::Retry;
    };
}

TFilePreview::~TFilePreview() = default;

void TFilePreview::Load(FormFile formFile)
{
    Begin(std::move(formFile), false);
}

void TFilePreview::Begin(FormFile formFile, bool deferControls, std::optional<FormCaptions> walked)
{
    // The builder reads the file that is about to go.
    if (building) {
        building.reset();
        steps->stop();
        setUpdatesEnabled(true);
    }
    showCursorRow = false;
    highlight->Clear();
    CloseMenus();
    for (vcl::TControl *control : vcl::ChildControls(this))
        delete control->Widget();
    for (vcl::TMenu *menu : vcl::Menus(this))
        delete menu;
    file = std::move(formFile);
    if (walked) {
        rows = std::move(walked->rows);
        scopes = std::make_shared<const shortcuts::Scopes>(std::move(walked->scopes));
    } else {
        Walk();
    }
    SetCaption(PreviewTitle(file));
    setFont(QApplication::font());
    // Until the controls are made, no row has one.
    popupOwners.clear();
    rowWidgets.assign(rows.size(), nullptr);
    rowEntries.assign(rows.size(), 0);
    rowItems.assign(rows.size(), nullptr);
    rowTargets.assign(rows.size(), {});
    building = std::make_unique<FormBuilder>(file, *this);
    // A form that lays its controls out as a table does so in the size the
    // file gives it, before the status line adds to it.
    if (!deferControls || building->LaysOutForm())
        FinishBuilding();
    // The form keeps the client size the file gives it; the status line
    // comes below.
    statusBeforeNote.reset();
    statusText->setText(KeysText);
    resize(width(), height() + statusText->heightForWidth(width()));
    PlaceStatusLine();
}

void TFilePreview::StartSteps()
{
    if (!building || steps->isActive())
        return;
    // Drawn once, filled: drawing the form again at every step, with the
    // controls made so far, would cost more than making them. What it
    // shows until then is its first frame, drawn now if it has none yet.
    if (!painted)
        repaint();
    setUpdatesEnabled(false);
    // A timer rather than posted calls: the window system's events, keys
    // among them, are taken between its turns.
    steps->start(0);
}

void TFilePreview::BuildSome()
{
    // Steps for a few milliseconds at a time, so keys are answered and the
    // optimizer drawn between them at once.
    QElapsedTimer time;
    time.start();
    while (building && time.nsecsElapsed() < 2'000'000) {
        if (!building->Step())
            FinishBuilding();
    }
    if (!building)
        steps->stop();
}

bool TFilePreview::eventFilter(QObject *watched, QEvent *event)
{
    // The optimizer is being drawn: the form's controls come next, once the
    // frame is out.
    if (watched == dialog && event->type() == QEvent::Paint) {
        dialog->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { StartSteps(); });
    }
    return TForm::eventFilter(watched, event);
}

void TFilePreview::FinishBuilding()
{
    if (!building)
        return;
    const std::unique_ptr<FormBuilder> builder = std::move(building);
    steps->stop();
    const auto draw = qScopeGuard([this] { setUpdatesEnabled(true); });
    MapRows(builder->Finish());
    ArrangeTabOrder();
    // Above the controls made since it was placed.
    statusText->raise();
    if (std::exchange(showCursorRow, false) && dialog && dialog->isVisible())
        ShowRow(dialog->textfeld->Selection().Top);
}

void TFilePreview::MapRows(const BuiltForm &form)
{
    const BuiltWidgets &built = form.widgets;
    popupOwners = form.popupOwners;
    rowWidgets.clear();
    rowWidgets.reserve(rows.size());
    rowEntries.clear();
    rowEntries.reserve(rows.size());
    rowItems.clear();
    rowItems.reserve(rows.size());
    rowTargets.clear();
    rowTargets.reserve(rows.size());
    // A radio or check group lists its entries, one row after the other; each
    // shows the button it has.
    const Object *previous = nullptr;
    int entry = 0;
    for (const CaptionRow &row : rows) {
        entry = row.site.object == previous ? entry + 1 : 0;
        previous = row.site.object;
        const auto found = built.find(row.site.object);
        QWidget *widget = found == built.end() ? nullptr : found->second;
        CaptionTarget target {dynamic_cast<vcl::TControl *>(widget), nullptr, entry};
        if (auto *radios = dynamic_cast<vcl::TRadioGroup *>(widget))
            target = {nullptr, &radios->Items(), entry};
        else if (auto *checks = dynamic_cast<vcl::TCheckGroup *>(widget))
            target = {nullptr, &checks->Items(), entry};
        else if (auto *tabSet = dynamic_cast<vcl::TTabSet *>(widget))
            target = {nullptr, &tabSet->Tabs(), entry};
        if (target.entries) {
            const auto buttons
                = widget->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
            if (!dynamic_cast<vcl::TTabSet *>(widget) && entry < buttons.size())
                widget = buttons[entry];
        } else if (dynamic_cast<vcl::TPage *>(widget)) {
            // A page's row is its notebook's entry for it.
            const auto [notebook, index] = NotebookOf(widget);
            if (auto *tabbed = dynamic_cast<vcl::TTabbedNotebook *>(notebook))
                target = {nullptr, &tabbed->Pages(), index};
            else if (auto *plain = dynamic_cast<vcl::TNotebook *>(notebook))
                target = {nullptr, &plain->Pages(), index};
        } else if (row.type == QLatin1String("TPanelBitBtn") && widget) {
            // A button panel's rows are its buttons, which it made in their order.
            int button = 0;
            target = {};
            for (QObject *child : widget->children()) {
                if (auto *made = dynamic_cast<vcl::TPanelBitBtn *>(child);
                    made && button++ == entry) {
                    widget = made;
                    target.control = made;
                    break;
                }
            }
        }
        const auto item = form.menuItems.find(row.site.object);
        rowWidgets.push_back(widget);
        rowEntries.push_back(entry);
        rowItems.push_back(item == form.menuItems.end() ? nullptr : item->second);
        rowTargets.push_back(target);
    }
}

void TFilePreview::Walk()
{
    FormCaptions walked = WalkForm(file);
    rows = std::move(walked.rows);
    scopes = std::make_shared<const shortcuts::Scopes>(std::move(walked.scopes));
}

void TFilePreview::PlaceStatusLine()
{
    const int lineHeight = statusText->heightForWidth(width());
    statusText->setGeometry(0, height() - lineHeight, width(), lineHeight);
    statusText->raise();
}

void TFilePreview::paintEvent(QPaintEvent *event)
{
    painted = true;
    TForm::paintEvent(event);
}

void TFilePreview::resizeEvent(QResizeEvent *event)
{
    TForm::resizeEvent(event);
    PlaceStatusLine();
}

QString TFilePreview::StatusText() const
{
    return statusText->text();
}

void TFilePreview::PrepareOptimizer(Ttshortcut &optimizer)
{
    const bool first = dialog != &optimizer;
    dialog = &optimizer;
    optimizer.TargetForm = this;
    optimizer.WalkKinds = Ttshortcut::Kinds::RealForms;
    optimizer.Competition = scopes;
    if (first)
        optimizer.WholeForm = WholeForm;
    optimizer.RowPlaces.clear();
    optimizer.RowPlaces.reserve(rows.size());
    optimizer.RowPhrases.clear();
    optimizer.RowPhrases.reserve(rows.size());
    for (const CaptionRow &row : rows) {
        optimizer.RowPlaces.push_back(WhereText(row));
        optimizer.RowPhrases.push_back(WherePhrase(row));
    }
    optimizer.ShowFormFile(QFileInfo(file.path).fileName());
    // The rows are the file's: controls the preview does not show have no
    // widget to read them from, nor to write them back to.
    optimizer.ListRows = [this](const Ttshortcut::RowAdder &add) {
        for (const CaptionRow &row : rows)
            add(row.type, row.name, row.caption);
    };
    optimizer.WriteRows = [this](qint32 count, const std::function<QString(qint32)> &caption) {
        WriteCaptions(count, caption);
    };
    optimizer.AcceptCaptions
        = [this](const std::vector<QString> &captions) { return SaveCaptions(captions); };
    optimizer.RowChosen = [this](qint32 row) { ShowRow(row); };
    optimizer.PlaceOnShow = [this, &optimizer] { PlaceBeside(optimizer); };
    optimizer.ScanForm(false);
    MarkNoShortcutRows(optimizer);
}

void TFilePreview::OpenOptimizer(Ttshortcut &optimizer)
{
    PrepareOptimizer(optimizer);
    if (!optimizerSized) {
        // At first as wide as its columns need, as far as there is room beside
        // the form; afterwards as the user leaves it.
        optimizerSized = true;
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() - frameGeometry().width()
                - Gap - (optimizer.frameGeometry().width() - optimizer.width())
                                : 0;
        const int wanted = optimizer.FittingWidth();
        if (wanted > optimizer.width() && room > optimizer.width())
            optimizer.resize(qMin(wanted, room), optimizer.height());
    }
    // The cursor's row is shown from the start, whether or not it moves; on
    // controls still to be made, once they are.
    if (building) {
        showCursorRow = true;
        optimizer.installEventFilter(this);
    } else {
        ShowRow(optimizer.textfeld->Selection().Top);
    }
    optimizer.ShowModal();
    showCursorRow = false;
    // Closed before it was ever drawn, it leaves the rest to be made now.
    optimizer.removeEventFilter(this);
    StartSteps();
    ShowNote({});
    optimizer.AcceptCaptions = nullptr;
    optimizer.RowChosen = nullptr;
    optimizer.PlaceOnShow = nullptr;
    optimizer.ListRows = nullptr;
    optimizer.WriteRows = nullptr;
    highlight->Clear();
    CloseMenus();
}

void TFilePreview::WriteCaptions(qint32 count, const std::function<QString(qint32 row)> &caption)
{
    FinishBuilding();
    const size_t written = std::min(size_t(qMax(count, 0)), rows.size());
    for (size_t i = 0; i < written; ++i) {
        const QString &text = caption(qint32(i + 1));
        if (vcl::TMenuItem *item = rowItems[i])
            item->SetCaption(text);
        else if (const CaptionTarget &target = rowTargets[i]; target.entries)
            target.entries->Put(target.index, text);
        else if (target.control)
            target.control->SetCaption(text);
    }
}

void TFilePreview::CloseMenus()
{
    if (menuShown)
        menuShown->CloseShown();
    menuShown = nullptr;
    menuRow = 0;
    menuRowAway = 0;
}

void TFilePreview::ShowRow(qint32 row)
{
    // On controls still being made, the cursor's row is shown once they are.
    if (building) {
        showCursorRow = true;
        return;
    }
    const bool listed = row >= 1 && size_t(row) <= rowWidgets.size();
    vcl::TMenuItem *item = listed ? rowItems[size_t(row - 1)] : nullptr;
    vcl::TMenu *menu = item ? item->Menu() : nullptr;
    if (menuShown != menu)
        CloseMenus();
    menuRowAway = 0;
    if (menu) {
        highlight->Clear();
        ShowNote({});
        menuShown = menu;
        menuRow = row;
        // A popup menu pops up over the control it belongs to, as a right
        // click there would show it; else over the middle of the form.
        QPoint at = mapToGlobal(QPoint(width() / 2, height() / 2));
        if (const auto owner = popupOwners.find(menu); owner != popupOwners.end()) {
            TurnPagesTo(owner->second, this);
            if (owner->second->isVisibleTo(this))
                at = owner->second->mapToGlobal(owner->second->rect().center());
        }
        menu->ShowItem(*item, at);
        return;
    }
    QWidget *control = listed ? rowWidgets[size_t(row - 1)] : nullptr;
    if (!control) {
        highlight->Clear();
        // Past the controls the preview shows there is nothing to frame; the
        // status line says so, rather than leave the user looking for it.
        if (listed) {
            const CaptionRow &shown = rows[size_t(row - 1)];
            ShowNote(QStringLiteral("%1 (%2) is not drawn: the preview shows the form's first "
                                    "%3 controls.")
                         .arg(shown.name, shown.type,
                              QLocale(QLocale::English).toString(MaxShownControls)));
        } else {
            ShowNote({});
        }
        return;
    }
    ShowNote({});
    const auto [tab, tabIndex] = TurnPagesTo(control, this);
    // A page's own row frames its tab, where its caption is.
    QRect around = QRect(control->mapTo(this, QPoint(0, 0)), control->size());
    if (auto *tabbed = dynamic_cast<vcl::TTabbedNotebook *>(tab)) {
        const QRect tabRect = tabbed->tabBar()->tabRect(tabIndex);
        if (tabRect.isValid())
            around = QRect(tabbed->tabBar()->mapTo(this, tabRect.topLeft()), tabRect.size());
    } else if (tab) {
        around = QRect(tab->mapTo(this, QPoint(0, 0)), tab->size());
    } else if (auto *tabSet = dynamic_cast<vcl::TTabSet *>(control)) {
        // A tab set's entry row frames its tab.
        const QRect tabRect = tabSet->tabRect(rowEntries[size_t(row - 1)]);
        if (tabRect.isValid())
            around = QRect(tabSet->mapTo(this, tabRect.topLeft()), tabRect.size());
    }
    highlight->Frame(control, around, control->isVisibleTo(this));
}

QWidget *TFilePreview::Highlighted() const
{
    return highlight->Target();
}

const QWidget *TFilePreview::HighlightFrame() const
{
    return highlight;
}

void TFilePreview::PlaceBeside(QWidget &other)
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect form = frameGeometry();
    // A window not yet shown has no frame yet; its size is the best guess.
    const QSize frameExtra = other.frameGeometry().size() - other.size();
    const QSize size = other.size() + frameExtra;
    // Moved onto the screen; one larger than the screen keeps its top left corner on it.
    auto within = [&](QRect placed) {
        placed.moveLeft(qMax(area.left(), qMin(placed.left(), area.right() + 1 - placed.width())));
        placed.moveTop(qMax(area.top(), qMin(placed.top(), area.bottom() + 1 - placed.height())));
        return placed;
    };
    // Beside the form on the right or the left, sliding along its side if need
    // be; else with the form moved aside; else below or above likewise; else
    // at the screen's edge, over as little of the form as may be.
    auto clear = [&](QRect candidate) -> std::optional<QPoint> {
        candidate = within(candidate);
        if (candidate.intersects(form) || !area.contains(candidate))
            return std::nullopt;
        return candidate.topLeft();
    };
    auto tryPlaces = [&](std::initializer_list<QRect> candidates) {
        for (const QRect &candidate : candidates) {
            if (const std::optional<QPoint> place = clear(candidate)) {
                other.move(*place);
                return true;
            }
        }
        return false;
    };
    const auto right = [&] { return QRect(QPoint(form.right() + 1 + Gap, form.top()), size); };
    const auto below = [&] { return QRect(QPoint(form.left(), form.bottom() + 1 + Gap), size); };
    if (tryPlaces({right(), QRect(QPoint(form.left() - Gap - size.width(), form.top()), size)}))
        return;
    if (form.width() + Gap + size.width() <= area.width()) {
        form.moveLeft(area.left() + (area.width() - form.width() - Gap - size.width()) / 2);
        form = within(form);
        move(form.topLeft());
        other.move(within(right()).topLeft());
        return;
    }
    if (tryPlaces({below(), QRect(QPoint(form.left(), form.top() - Gap - size.height()), size)}))
        return;
    if (form.height() + Gap + size.height() <= area.height()) {
        form.moveTop(area.top() + (area.height() - form.height() - Gap - size.height()) / 2);
        form = within(form);
        move(form.topLeft());
        other.move(within(below()).topLeft());
        return;
    }
    other.move(within(QRect(QPoint(area.right() + 1 - size.width(), form.top()), size)).topLeft());
}

bool TFilePreview::SaveCaptions(const std::vector<QString> &captions)
{
    // The controls are bound to the rows by the file's objects, which the
    // save replaces.
    FinishBuilding();
    // Rows are bound to the file's captions by position: the dialog's table must
    // list the very controls the file's walk does, or nothing is saved.
    bool same = dialog && captions.size() == rows.size();
    for (size_t i = 0; same && i < rows.size(); ++i) {
        same = dialog->textfeld->Cells(2, qint32(i + 1)) == rows[i].type
            && dialog->textfeld->Cells(3, qint32(i + 1)) == rows[i].name;
    }
    if (!same) {
        ShowError(
            QStringLiteral(
                "The captions were not saved to %1:\nthe form's controls do not match the file's.")
                .arg(file.path),
            false);
        return false;
    }
    const Rewritten rewritten = Rewrite(file, rows, captions);
    if (rewritten.changed == 0) {
        ShowStatus(QStringLiteral("No caption changed; %1 left as it was")
                       .arg(QFileInfo(file.path).fileName()));
        return RecordNoShortcutRows();
    }
    if (!rewritten.error.isEmpty()) {
        ShowError(QStringLiteral("The captions were not saved to %1:\n%2")
                      .arg(file.path, rewritten.error),
                  false);
        return false;
    }
    // What keeps a save from happening may be mended meanwhile (a file made
    // writable again), so the user may try as often as they like.
    while (const std::optional<QString> failure = Save(file, rewritten.bytes)) {
        if (!ShowError(
                QStringLiteral("The captions were not saved to %1:\n%2").arg(file.path, *failure),
                true))
            return false;
    }
    // The file now holds the new text; rows are found in it anew.
    auto reread = Parse(file.path, rewritten.bytes, file.encoding);
    const QByteArray nativePath = file.nativePath;
    file = std::get<FormFile>(std::move(reread));
    file.nativePath = nativePath;
    Walk();
    if (dialog)
        dialog->Competition = scopes;
    ShowStatus(SavedText(rewritten.changed, QFileInfo(file.path).fileName()));
    // The captions are in the file now, so the dialog closes and writes them
    // back to the form even when the config could not record the rows wanting
    // no shortcut; that failure has been told.
    RecordNoShortcutRows();
    return true;
}

void TFilePreview::MarkNoShortcutRows(Ttshortcut &optimizer)
{
    config::Finder finder;
    const config::Finder::Result governing = finder.For(file.nativePath);
    if (governing.error) {
        ShowStatus(QStringLiteral("The config cannot be read: %1").arg(governing.error->Text()));
        return;
    }
    if (governing.config)
        optimizer.SetNoShortcutMarks(
            config::NoShortcutRows(governing.config, file.nativePath, rows));
}

bool TFilePreview::RecordNoShortcutRows()
{
    if (!dialog)
        return true;
    const std::vector<bool> marked = dialog->NoShortcutMarks();
    const std::vector<QString> keys = config::RowKeys(rows);
    std::vector<QString> controls;
    for (size_t i = 0; i < marked.size() && i < keys.size(); ++i) {
        if (marked[i] && std::find(controls.begin(), controls.end(), keys[i]) == controls.end())
            controls.push_back(keys[i]);
    }
    const config::Recorded recorded = config::RecordNoShortcut(file.nativePath, controls);
    const QString where = DisplayPath(recorded.configPath);
    if (recorded.error) {
        ShowError(QStringLiteral("The controls that want no shortcut were not recorded in %1:\n%2")
                      .arg(where, *recorded.error),
                  false);
        return false;
    }
    // Said after what the save said, on the same line.
    if (recorded.changed)
        ShowStatus(StatusText() + QStringLiteral(" \u00b7 ")
                   + (controls.empty()
                          ? QStringLiteral("No control of this form is listed under [no-shortcut] "
                                           "in %1 any more.")
                                .arg(where)
                          : QStringLiteral("No shortcut recorded in %1 for %2.")
                                .arg(where,
                                     QStringList(controls.begin(), controls.end())
                                         .join(QLatin1String(", ")))));
    return true;
}

void TFilePreview::ShowStatus(const QString &text)
{
    statusBeforeNote.reset();
    statusText->setText(text);
    PlaceStatusLine();
}

void TFilePreview::ShowNote(const QString &note)
{
    if (note.isEmpty()) {
        if (statusBeforeNote)
            ShowStatus(*statusBeforeNote);
        return;
    }
    const QString before = statusBeforeNote.value_or(statusText->text());
    ShowStatus(note);
    statusBeforeNote = before;
}

void TFilePreview::OpenFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open a form file"), QFileInfo(file.path).absolutePath(),
        QStringLiteral("Form files (*.lfm *.dfm);;All files (*)"));
    if (path.isEmpty())
        return;
    FormFile opened;
    std::vector<CaptionRow> walked;
    const QByteArray nativePath = QFile::encodeName(path);
    // Another .dfm is read in the code page the opener names for it (the
    // command line's, else its config's); without one, in this one's.
    const Encoding ansi = AnsiFor         ? AnsiFor(nativePath)
        : file.encoding == Encoding::Utf8 ? Encoding(Encoding::Windows1252)
                                          : file.encoding;
    if (const std::optional<FormError> error = ReadForm(nativePath, opened, walked, ansi)) {
        ShowError(error->Text(), false);
        return;
    }
    Load(std::move(opened));
    if (dialog)
        OpenOptimizer(*dialog);
}

void TFilePreview::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    if (key == Qt::Key_O && event->modifiers() == Qt::ControlModifier) {
        event->accept();
        OpenFile();
        return;
    }
    // Alt plus a letter belongs to the form's controls; a lone modifier is no key.
    const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
        || key == Qt::Key_Meta || key == Qt::Key_AltGr;
    if (modifierOnly || (event->modifiers() & Qt::AltModifier) || !dialog) {
        TForm::keyPressEvent(event);
        return;
    }
    event->accept();
    OpenOptimizer(*dialog);
}

QString SavedText(int changed, const QString &fileName)
{
    return (changed == 1 ? QStringLiteral("1 caption saved to %2")
                         : QStringLiteral("%1 captions saved to %2").arg(changed))
        .arg(fileName);
}

} // namespace formfile
