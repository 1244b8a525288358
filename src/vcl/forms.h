// Forms, their canvas, modal showing and the application object.
#pragma once

#include "vcl/controls.h"

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QApplication;

namespace vcl {

class TAdvances;

// Text measuring in one font.
class TCanvas
{
public:
    const QFont &Font() const { return font; }
    void SetFont(const QFont &newFont);
    // Raw widths: an "&" is a character like any other here.
    int TextWidth(const QString &text);
    // The same for a text not held in a string, as one formatted on the stack:
    // only what the advance table cannot vouch for is copied to be shaped.
    int ViewWidth(QStringView text);
    // One line of text in this font; the height does not depend on the text.
    int TextHeight(const QString &);
    // Changes whenever the font does, so remembered widths can be told stale.
    quint64 FontGeneration() const { return generation; }

private:
    // Opening a font costs; a form that never measures never pays for it.
    const QFontMetrics &Metrics();
    TAdvances &Advances();

    // Texts the advance table cannot vouch for are shaped; those shared by many
    // cells (type names, marks, headers) only once: a small table keyed by the
    // string's data. Holding a copy keeps that
    // data alive, so a key can never come to stand for another text.
    struct Remembered
    {
        QString text;
        int width = 0;
    };
    static constexpr int RememberedSlots = 64;

    QFont font;
    std::unique_ptr<QFontMetrics> metrics;
    std::shared_ptr<TAdvances> advances;
    int lineHeight = 0;
    quint64 generation = 0;
    std::array<Remembered, RememberedSlots> remembered;
};

class TForm : public QDialog
{
public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    // A fixed-size dialog frame around a client area of this size.
    void SetDialogBorder(int clientWidth, int clientHeight);
    void SetFont(const QFont &font);
    TCanvas &Canvas() { return canvas; }
    void SetActiveControl(QWidget *control) { activeControl = control; }

    // Shows the form modally and returns how it was closed.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult; }
    // A result other than mrNone closes a modal form once the running handler
    // returns.
    void SetModalResult(TModalResult result);

    // Chains the focus through every container's controls by tab order, the
    // ordered ones first, the rest in creation order.
    void ArrangeTabOrder();

    // Called on every form once the main form has drawn its first frame: a
    // form that waits hidden builds here what it put off, so that start-up
    // shows the main form without waiting for it.
    virtual void BuildDeferred() {}

    // Where the form goes each time it is shown; centred on the screen unless set.
    std::function<void()> PlaceOnShow;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void changeEvent(QEvent *event) override;

private:
    void CloseIfModalResult();
    TCanvas canvas;
    QPointer<QWidget> activeControl;
    TModalResult modalResult = mrNone;
    bool showingModal = false;
    bool drawn = false;
};

// Creates the forms, shows the main one and runs the message loop.
class TApplication
{
public:
    TApplication(int &argc, char **argv);
    ~TApplication();

    // The first form created becomes the main form.
    template<class Form, class... Arguments>
    void CreateForm(Form *&reference, Arguments &&...arguments)
    {
        reference = new Form(std::forward<Arguments>(arguments)...);
        Adopt(reference);
    }
    TForm *MainForm() const { return mainForm; }
    int Run();
    void Terminate();
    // The main form has drawn its first frame.
    void MainFormDrawn();

private:
    void Adopt(TForm *form);
    std::unique_ptr<QApplication> app;
    std::vector<TForm *> forms;
    TForm *mainForm = nullptr;
};

extern TApplication *Application;

} // namespace vcl
