#include "formfile/commandline.h"
#include "formfile/preview.h"
#include "glyphs.h"
#include "shortcut.h"
#include "testform.h"

#include <QApplication>
#include <QFileDevice>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Findings that could not be written are lost: that is told on standard error
// and ends the run with status 2, whatever was found. A closed pipe ends the
// program before this, by its signal, as it ends any filter.
int Written(QTextStream &out, int status)
{
    out.flush();
    const auto *device = qobject_cast<QFileDevice *>(out.device());
    const bool failed
        = out.status() != QTextStream::Ok || (device && device->error() != QFileDevice::NoError);
    if (failed || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const QString reason = device && device->error() != QFileDevice::NoError
            ? device->errorString()
            : QString::fromLocal8Bit(std::strerror(errno));
        std::fprintf(stderr, "quellmar: cannot write to standard output: %s\n",
                     reason.toLocal8Bit().constData());
        return commandline::Unreadable;
    }
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // As bytes: a file's name need not be valid in any encoding.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const commandline::Options options = commandline::Parse(arguments);

    // The headless modes need no display, nor any window system at all.
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (options.mode) {
    case commandline::Options::Mode::Help: out << commandline::HelpText(); return Written(out, 0);
    case commandline::Options::Mode::Version:
        out << commandline::VersionText();
        return Written(out, 0);
    case commandline::Options::Mode::Wrong:
        err << "quellmar: " << options.error << "\nTry 'quellmar --help' for more.\n";
        return commandline::Unreadable;
    case commandline::Options::Mode::Check:
        return Written(out, commandline::Check(options, out, err));
    case commandline::Options::Mode::Autoassign:
        return Written(out, commandline::Autoassign(options, out, err));
    case commandline::Options::Mode::Open:
    case commandline::Options::Mode::Demo: break;
    }

    // Without a window system Qt aborts; where none is named at all, the
    // program says so itself.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");

    // A form file is read before any window exists, so a bad one is told even
    // where no window can be shown.
    formfile::FormFile file;
    formfile::FormCaptions walked;
    std::optional<formfile::FormError> error;
    commandline::FormChoices choices;
    if (options.mode == commandline::Options::Mode::Open) {
        // The form's config counts here as in --check.
        choices = commandline::ChoicesForWindow(options, options.files.front());
        error = formfile::ReadForm(options.files.front(), file, walked, choices.ansi);
        if (error) {
            err << error->Text() << '\n';
            err.flush();
            // Without a display the message above is all there can be.
            if (noDisplay)
                return commandline::Unreadable;
        }
    }
    if (noDisplay) {
        err << "quellmar: "
            << (options.mode == commandline::Options::Mode::Open
                    ? formfile::DisplayPath(options.files.front())
                        + QStringLiteral(": showing the form needs a display")
                    : QStringLiteral("the demo form needs a display"))
            << " (neither DISPLAY nor WAYLAND_DISPLAY is set); without one, use --check or "
               "--autoassign\n";
        err.flush();
        return commandline::Unreadable;
    }

    vcl::TApplication application(argc, argv);
    QApplication::setWindowIcon(glyphs::appIcon());
    if (options.mode == commandline::Options::Mode::Demo) {
        application.CreateForm(ttestform);
        application.CreateForm(tshortcut);
        return application.Run();
    }
    if (error) {
        QMessageBox::critical(nullptr, QStringLiteral("Quellmar"), error->Text());
        return commandline::Unreadable;
    }

    // Shown as the form it describes, with the optimizer open on it.
    formfile::TFilePreview *preview = nullptr;
    // The optimizer is drawn first; the form's controls are made after it.
    application.CreateForm(preview, std::move(file), std::move(walked),
                           formfile::TFilePreview::ControlsMade::OnceOptimizerDrawn);
    preview->WholeForm = choices.scope == commandline::Scope::WholeForm;
    preview->AnsiFor = [options](const QByteArray &path) {
        return commandline::ChoicesForWindow(options, path).ansi;
    };
    application.CreateForm(tshortcut);
    QTimer::singleShot(0, preview, [preview] { preview->OpenOptimizer(*tshortcut); });
    return application.Run();
}
