// The Qt baseline for opening a file: reads FILE into a QPlainTextEdit, shows
// it and exits once the editor has painted its first screen.
// Usage: plaintext_open FILE
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>

namespace {

class ExitAfterPaint : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plaintext_open FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "plaintext_open: cannot open %s\n", argv[1]);
        return 1;
    }
    QPlainTextEdit editor;
    editor.setPlainText(QString::fromUtf8(file.readAll()));
    editor.viewport()->installEventFilter(new ExitAfterPaint);
    editor.resize(800, 600);
    editor.show();
    return app.exec();
}
