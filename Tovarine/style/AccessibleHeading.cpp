/*
 * Gives chosen labels a heading role for assistive technology: marking sets a property on the
 * label, and an accessibility factory looks for that property when an interface is asked for.
 */
#include "style/AccessibleHeading.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace tovarine {

namespace {

constexpr char kHeadingProperty[] = "accessibleHeading";

class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Heading)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        if (kind == QAccessible::Name)
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* headingFactory(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kHeadingProperty).toBool())
        return new HeadingAccessible(label);
    // Null leaves the object to the other factories, so an unmarked label keeps its usual
    // interface.
    return nullptr;
}

} // namespace

void markAsAccessibleHeading(QLabel& label)
{
    // The static's initialiser installs the factory once, however many labels are marked.
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    Q_UNUSED(installed)
    label.setProperty(kHeadingProperty, true);
}

} // namespace tovarine
