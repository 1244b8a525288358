#include "vcl/accessibility.h"
#include "vcl/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>

namespace vcl {

QString StripMnemonic(const QString &caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 == caption.size())
                break; // a trailing "&" marks nothing and is not drawn
            ++i;
        }
        shown += caption[i];
    }
    return shown;
}

namespace {

// Qt keeps the "&" in a label's name unless the label has a buddy; ours show the
// caption as drawn and tell their shortcut letter as the accelerator, as buttons do.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? StripMnemonic(label()->text()) : name;
        }
        if (t == QAccessible::Accelerator)
            return Mnemonic();
        return QAccessibleWidget::text(t);
    }

private:
    QString Mnemonic() const
    {
        return QKeySequence::mnemonic(label()->text()).toString(QKeySequence::NativeText);
    }
    TLabel *label() const { return static_cast<TLabel *>(widget()); }
};

QAccessibleInterface *Factory(const QString &, QObject *object)
{
    if (auto *label = dynamic_cast<TLabel *>(object))
        return new LabelAccessible(label);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

} // namespace vcl
