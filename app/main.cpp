// glossmith: the desktop window. Starts the main window and runs the message
// loop until it is closed.
#include <QApplication>
#include <memory>

#include "support/memory.h"
#include "ui/dialogs.h"
#include "ui/ufrmMain.h"

int main(int argc, char** argv)
{
    // Before Qt allocates anything: the heap is tuned for a whole game's texts.
    glossmith::TuneAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glossmith"));
    QApplication::setApplicationVersion(QStringLiteral(GLOSSMITH_VERSION));

    glossmith::TfrmMain frmMain(std::make_unique<glossmith::TQtDialogs>());
    frmMain.show();
    return QApplication::exec();
}
