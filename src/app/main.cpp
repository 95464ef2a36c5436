#include "app/app_info.h"
#include "app/brenvik_app.h"
#include "app/dialogs.h"
#include "app/window_setup.h"
#include "tools/tool_names.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <string>

int main(int argc, char** argv) {
    // QApplication sets the locale from the environment, which the tool output decoding
    // below reads.
    QApplication application(argc, argv);
    // Lets the desktop match the window with its launcher entry and icon.
    QGuiApplication::setDesktopFileName(brenvik::APP_ID);

    QWidget root;
    root.setMinimumSize(650, 420);
    brenvik::apply_preferred_style(application);

    // POSIX hands over argv[0] as the exact bytes of the path; Windows hands it over in the
    // ANSI code page, so there the path comes from Qt's wide command line as UTF-8.
    const std::string program_path = brenvik::IS_WINDOWS
                                         ? QCoreApplication::arguments().value(0).toStdString()
                                         : std::string(argc > 0 ? argv[0] : "");

    brenvik::QtDialogs dialogs(&root);
    brenvik::AppEnvironment environment{brenvik::current_discovery_context(program_path),
                                        brenvik::current_output_encoding(), std::chrono::hours(1)};
    brenvik::BrenvikApp app(&root, dialogs, std::move(environment));
    root.show();
    app._populate_file_list();
    return application.exec();
}
