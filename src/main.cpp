#include "formfile/commandline.h"
#include "formfile/preview.h"
#include "glyphs.h"
#include "shortcut.h"
#include "testform.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const commandline::Options options = commandline::Parse(arguments);

    // The headless modes need no display, nor any window system at all.
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (options.mode) {
    case commandline::Options::Mode::Help: out << commandline::HelpText(); return 0;
    case commandline::Options::Mode::Version: out << commandline::VersionText(); return 0;
    case commandline::Options::Mode::Wrong:
        err << "quellmar: " << options.error << "\nTry 'quellmar --help' for more.\n";
        return commandline::Unreadable;
    case commandline::Options::Mode::Check:
        return commandline::Check(options.files, options.missing, out, err, options.scope);
    case commandline::Options::Mode::Autoassign:
        return commandline::Autoassign(options.files, out, err, options.scope);
    case commandline::Options::Mode::Open:
    case commandline::Options::Mode::Demo: break;
    }

    // A form file is read before any window exists, so a bad one is told even
    // where no window can be shown.
    formfile::FormFile file;
    std::optional<formfile::FormError> error;
    if (options.mode == commandline::Options::Mode::Open) {
        std::vector<formfile::CaptionRow> rows;
        error = formfile::ReadForm(options.files.front(), file, rows);
        if (error) {
            err << error->Text() << '\n';
            err.flush();
            // Without a display the message above is all there can be.
            if (qEnvironmentVariableIsEmpty("DISPLAY")
                && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                return commandline::Unreadable;
        }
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
    application.CreateForm(preview, std::move(file));
    preview->WholeForm = options.scope == commandline::Scope::WholeForm;
    application.CreateForm(tshortcut);
    QTimer::singleShot(0, preview, [preview] { preview->OpenOptimizer(*tshortcut); });
    return application.Run();
}
