/*
 * Measures text for forms, shows them modally or otherwise, and runs the event loop. The
 * application object owns the forms it creates; Run shows the first, and that form's first paint
 * leads, one turn of the loop later, to BuildDeferred on every form. ShowModal waits in a nested
 * loop while SetModalResult and reject leave their answer in modalResult and end the wait through
 * done. Forms reach the application through the global Application, which is null outside its
 * lifetime.
 */
#include "vcl/forms.h"
#include "vcl/accessibility.h"
#include "vcl/advances.h"
#include "vcl/mnemonics.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

namespace vcl {

TApplication *Application = nullptr;

// ---- TCanvas

void TCanvas::SetFont(const QFont &newFont)
{
    // Metrics and advances are only dropped here and made again on the next measurement.
    // Remembered widths belong to the old font, so they must go too.
    font = newFont;
    metrics.reset();
    advances.reset();
    ++generation;
    remembered.fill({});
}

const QFontMetrics &TCanvas::Metrics()
{
    if (!metrics) {
        metrics = std::make_unique<QFontMetrics>(font);
        lineHeight = metrics->height();
    }
    return *metrics;
}

TAdvances &TCanvas::Advances()
{
    if (!advances)
        advances = TAdvances::Of(font);
    return *advances;
}

int TCanvas::TextWidth(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (const int width = Advances().Width(text); width >= 0)
        return width;
    // The slot comes from the address of the characters: data at 0x1230 gives 0x123 = 291, and 291
    // % 64 is slot 35. Two texts that meet in one slot simply replace each other.
    Remembered &slot = remembered[(quintptr(text.constData()) >> 4) % RememberedSlots];
    if (slot.text.constData() == text.constData() && slot.text.size() == text.size())
        return slot.width;
    slot.text = text;
    slot.width = Metrics().horizontalAdvance(text);
    return slot.width;
}

int TCanvas::ViewWidth(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (const int width = Advances().Width(text); width >= 0)
        return width;
    // The copy has data of its own, so it never matches a remembered text and is shaped on each
    // call.
    return TextWidth(text.toString());
}

int TCanvas::TextHeight(const QString &)
{
    // Called for its side effect: lineHeight is valid only once the metrics exist.
    Metrics();
    return lineHeight;
}

// ---- TForm

TForm::TForm(QWidget *parent) : QDialog(parent)
{
    InstallAccessibility();
    InstallMnemonicDispatcher();
    canvas.SetFont(font());
}

TForm::~TForm() = default;

void TForm::SetDialogBorder(int clientWidth, int clientHeight)
{
    // Qt hides a visible window when its flags change, so this belongs before the form is shown.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(clientWidth, clientHeight);
    setSizeGripEnabled(false);
}

void TForm::SetFont(const QFont &newFont)
{
    setFont(newFont);
    canvas.SetFont(newFont);
}

void TForm::changeEvent(QEvent *event)
{
    // Comparing first keeps the measured widths when the font is in fact the same.
    if (event->type() == QEvent::FontChange && canvas.Font() != font())
        canvas.SetFont(font());
    QDialog::changeEvent(event);
}

TModalResult TForm::ShowModal()
{
    // Both are set before exec, since a result left from an earlier showing would otherwise count
    // for this one.
    modalResult = mrNone;
    showingModal = true;
    // The window that was active gets the focus back when the modal form closes.
    QPointer<QWidget> previous = QApplication::activeWindow();
    exec();
    showingModal = false;
    // The pointer is null if that window was destroyed while the form was open.
    if (previous)
        previous->activateWindow();
    return modalResult;
}

void TForm::SetModalResult(TModalResult result)
{
    modalResult = result;
    // Queued, so the handler finishes before the form closes; setting mrNone again before then
    // keeps it open.
    if (result != mrNone && showingModal)
        QMetaObject::invokeMethod(
            this, [this] { CloseIfModalResult(); }, Qt::QueuedConnection);
}

void TForm::CloseIfModalResult()
{
    // Several results may have queued several calls; once the first has hidden the form, the rest
    // do nothing.
    if (showingModal && modalResult != mrNone && isVisible())
        done(modalResult);
}

void TForm::reject()
{
    // Closing a modal form by any means other than a button counts as Cancel.
    if (showingModal) {
        modalResult = mrCancel;
        done(mrCancel);
    } else {
        hide();
    }
}

bool TForm::event(QEvent *event)
{
    // The deferred work waits for the next turn of the event loop, when the
    // first frame is on the screen.
    if (event->type() == QEvent::Paint && !drawn) {
        drawn = true;
        if (Application && Application->MainForm() == this)
            QTimer::singleShot(0, this, [] {
                if (Application)
                    Application->MainFormDrawn();
            });
    }
    return QDialog::event(event);
}

void TForm::showEvent(QShowEvent *event)
{
    // Centred on the screen every time the form is shown, unless placed.
    if (PlaceOnShow)
        PlaceOnShow();
    else
        CenterOnScreen(this);
    QDialog::showEvent(event);
    if (activeControl)
        activeControl->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses the form's cancel button; a form without one ignores it.
        const auto buttons = findChildren<TButton *>();
        const auto cancel = std::find_if(buttons.begin(), buttons.end(), [](TButton *button) {
            return button->Cancel() && button->isVisible() && button->isEnabled();
        });
        if (cancel != buttons.end())
            (*cancel)->click();
        // Accepted even without a cancel button, because QDialog would otherwise reject the form
        // on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (Application && Application->MainForm() == this) {
        event->accept();
        Application->Terminate();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm::ArrangeTabOrder()
{
    std::vector<QWidget *> chain;
    auto collect = [&chain](auto &self, const QWidget *container) -> void {
        std::vector<TControl *> children = ChildControls(container);
        std::stable_sort(children.begin(), children.end(), [](TControl *a, TControl *b) {
            // Negative orders sort last: 2, -1, 0 becomes 0, 2, -1. The stable sort keeps equal
            // ones in creation order.
            const int orderA = a->TabOrder() < 0 ? INT_MAX : a->TabOrder();
            const int orderB = b->TabOrder() < 0 ? INT_MAX : b->TabOrder();
            return orderA < orderB;
        });
        for (TControl *child : children) {
            if (!child->IsWindowed())
                continue;
            QWidget *widget = child->Widget();
            chain.push_back(widget);
            // Group boxes hold controls of their own; notebooks' pages keep Qt's order.
            if (qobject_cast<QGroupBox *>(widget))
                self(self, widget);
        }
    };
    collect(collect, this);
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// ---- TApplication

TApplication::TApplication(int &argc, char **argv)
{
    // Tests bring their own QApplication; the program makes one here.
    if (!QCoreApplication::instance())
        app = std::make_unique<QApplication>(argc, argv);
    Application = this;
    // Forms close the program themselves: the main form's close ends it.
    QApplication::setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    // Newest first, with Application still set; the QApplication made here is a member and
    // outlives the forms.
    for (auto form = forms.rbegin(); form != forms.rend(); ++form)
        delete *form;
    Application = nullptr;
}

void TApplication::Adopt(TForm *form)
{
    forms.push_back(form);
    if (!mainForm)
        mainForm = form;
}

int TApplication::Run()
{
    if (mainForm)
        mainForm->show();
    return QApplication::exec();
}

void TApplication::MainFormDrawn()
{
    // BuildDeferred must not create forms through CreateForm: growing the list would invalidate
    // this loop.
    for (TForm *form : forms)
        form->BuildDeferred();
}

void TApplication::Terminate()
{
    QCoreApplication::quit();
}

} // namespace vcl
