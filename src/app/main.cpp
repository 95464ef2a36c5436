#include "app/brenvik_app.h"
#include "app/dialogs.h"
#include "app/window_setup.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

int main(int argc, char** argv) {
    // QApplication sets the locale from the environment, which the tool output decoding
    // below reads.
    QApplication application(argc, argv);

    QWidget root;
    root.setMinimumSize(650, 420);
    brenvik::apply_preferred_style(application);

    brenvik::QtDialogs dialogs(&root);
    brenvik::AppEnvironment environment{brenvik::current_discovery_context(argc > 0 ? argv[0] : ""),
                                        brenvik::current_output_encoding(), std::chrono::hours(1)};
    brenvik::BrenvikApp app(&root, dialogs, std::move(environment));
    root.show();
    app._populate_file_list();
    return application.exec();
}
