/*
 * Sets the first of Fusion and Windows that Qt offers, in whatever letter case it lists them;
 * where it offers neither, the application's style stays untouched.
 */
#include "app/widget_style.h"

#include <QApplication>
#include <QStyleFactory>

namespace brenvik {

std::optional<QString> preferred_style(const QStringList& offered) {
    for (const QString& style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        if (offered.contains(style, Qt::CaseInsensitive)) {
            return style;
        }
    }
    return std::nullopt;
}

void apply_preferred_style(QApplication& application) {
    if (const auto style = preferred_style(QStyleFactory::keys())) {
        application.setStyle(*style);
    }
}

} // namespace brenvik
