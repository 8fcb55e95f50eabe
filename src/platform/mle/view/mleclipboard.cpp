// The system clipboard, through Qt.
#include "mle/view/mleclipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace mle {

namespace {

class QtClipboard : public Clipboard {
public:
    std::u16string Text() const override { return QGuiApplication::clipboard()->text().toStdU16String(); }
    void SetText(const std::u16string& text) override
    {
        QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
    }
};

} // namespace

Clipboard& SystemClipboard()
{
    static QtClipboard clipboard;
    return clipboard;
}

} // namespace mle
