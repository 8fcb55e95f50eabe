// The system clipboard and the primary selection, through Qt.
#include "mle/view/mleclipboard.h"

#include "mle/editor/editor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <functional>
#include <optional>

namespace mle {

namespace {

// Puts Qt's clipboard behind the editor's clipboard interface and keeps the primary selection.
// Claim packs the selection into a reader function, which either owns a copy of the text or goes
// back to the editor later. The reader is handed to Qt inside a DeferredText, or held in own_
// where the system has no such selection. deferredFrom_ names the editor a late reader may still
// touch, so an editor must be passed to Forget before it is destroyed.
class QtClipboard : public Clipboard {
public:
    std::u16string Text() const override { return QGuiApplication::clipboard()->text().toStdU16String(); }
    void SetText(const std::u16string& text) override
    {
        QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
    }
};

// Up to this many bytes a selection is taken when it is made; beyond, it is
// read when asked for.
constexpr IPT kTakenBytes = 4 << 20;

// Plain text that is read only when a program asks for it.
class DeferredText : public QMimeData {
public:
    explicit DeferredText(std::function<std::u16string()> read) : read_(std::move(read)) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/plain"); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        if (mimeType != QLatin1String("text/plain"))
            return {};
        // The first request runs the reader and keeps the result, so later requests get the same
        // text even if the editor has changed since.
        if (!text_)
            text_ = QString::fromStdU16String(read_());
        return *text_;
    }

private:
    std::function<std::u16string()> read_;
    mutable std::optional<QString> text_;
};

class QtPrimarySelection : public PrimarySelection {
public:
    void Claim(const Editor& editor) override
    {
        // Each claim replaces the one before; after a small one no editor is left to be read late.
        deferredFrom_ = nullptr;
        std::function<std::u16string()> read;
        if (editor.SelMax() - editor.SelMin() <= kTakenBytes) {
            read = [text = editor.SelectedText()] { return text; };
        } else {
            deferredFrom_ = &editor;
            // The selection is read as it stands at the time of the request. The address is
            // compared before the editor is used, so after Forget the reader gives empty text and
            // does not touch a dead object.
            read = [this, &editor] { return deferredFrom_ == &editor ? editor.SelectedText() : std::u16string(); };
        }
        if (QClipboard* clipboard = SystemSelection()) {
            // Qt takes ownership of the mime data, so it is not deleted here.
            clipboard->setMimeData(new DeferredText(std::move(read)), QClipboard::Selection);
            own_ = nullptr;
        } else {
            own_ = std::move(read);
        }
    }

    void Forget(const Editor& editor) override
    {
        if (deferredFrom_ == &editor)
            deferredFrom_ = nullptr;
    }

    std::u16string Text() const override
    {
        if (QClipboard* clipboard = SystemSelection())
            return clipboard->text(QClipboard::Selection).toStdU16String();
        // Before the first Claim own_ holds no function, and calling it would throw.
        return own_ ? own_() : std::u16string();
    }

private:
    static QClipboard* SystemSelection()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard->supportsSelection() ? clipboard : nullptr;
    }

    const Editor* deferredFrom_ = nullptr;
    // The stand-in where the window system has no primary selection.
    std::function<std::u16string()> own_;
};

} // namespace

Clipboard& SystemClipboard()
{
    static QtClipboard clipboard;
    return clipboard;
}

PrimarySelection& SystemPrimarySelection()
{
    static QtPrimarySelection selection;
    return selection;
}

} // namespace mle
