// Screen-reader support for the controls Qt does not describe well by itself.
#pragma once

#include <QString>

namespace vcl {

// Installs the accessibility factory once; every form does it on creation.
void InstallAccessibility();

// A caption as drawn: "&" markers removed, "&&" shown as one "&".
QString StripMnemonic(const QString &caption);

} // namespace vcl
