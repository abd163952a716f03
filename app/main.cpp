// SPDX-License-Identifier: MIT
// glossmith: the desktop window. Starts the main window and runs the message
// loop until it is closed; "glossmith FILE" opens FILE in the translation
// workbench instead.
#include <QApplication>
#include <memory>

#include "support/memory.h"
#include "ui/dialogs.h"
#include "ui/ufrmMain.h"
#include "ui/ufrmWorkbench.h"

int main(int argc, char** argv)
{
    // Before Qt allocates anything: the heap is tuned for a whole game's texts.
    glossmith::TuneAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glossmith"));
    QApplication::setApplicationVersion(QStringLiteral(GLOSSMITH_VERSION));

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 2 && !arguments[1].startsWith(QLatin1Char('-'))) {
        glossmith::TQtDialogs dialogs;
        glossmith::TfrmWorkbench workbench(dialogs);
        if (!workbench.OpenFile(arguments[1]))
            return 1;
        workbench.show();
        return QApplication::exec();
    }
    glossmith::TfrmMain frmMain(std::make_unique<glossmith::TQtDialogs>());
    frmMain.show();
    return QApplication::exec();
}
