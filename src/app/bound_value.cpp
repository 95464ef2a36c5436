/*
 * Ties radio buttons to a BoundValue in both directions, from click to value and from value to
 * checked button.
 */
#include "app/bound_value.h"

#include <QRadioButton>

namespace brenvik {

void bind_radio_group(QObject* context, BoundValue<QString>& variable,
                      const std::map<QString, QRadioButton*>& buttons,
                      const std::function<void()>& command) {
    for (const auto& [key, button] : buttons) {
        QObject::connect(button, &QRadioButton::clicked, context, [&variable, key, command] {
            variable.set(key);
            command();
        });
    }
    // The view keeps a reference to the map, which must outlive the variable. A value without a
    // button leaves the group unchanged.
    variable.bind([&buttons](const QString& value) {
        if (auto found = buttons.find(value); found != buttons.end()) {
            found->second->setChecked(true);
        }
    });
}

} // namespace brenvik
