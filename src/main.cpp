#include "shortcut.h"
#include "testform.h"
#include "glyphs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    vcl::TApplication application(argc, argv);
    QApplication::setWindowIcon(glyphs::appIcon());
    application.CreateForm(ttestform);
    application.CreateForm(tshortcut);
    return application.Run();
}
