// WinFileDlg over QFileDialog: Open and Save As with paths as bytes. The
// program asks its own overwrite question, so the dialog never does.
#include "../pmfiledlg.h"
#include "testhooks/modalhooks.h"
#include "../pmwin.h"
#include "windowinternals.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <string>

namespace {

std::optional<std::string> RunDialog(HWND hwndOwner, const FILEDLG& fild, const std::string& suggested)
{
    QWidget* owner = IsRealWindow(hwndOwner) ? WidgetOf(hwndOwner) : nullptr;
    QFileDialog dlg(owner ? owner->window() : nullptr);
    bool save = fild.fl & FDS_SAVEAS_DIALOG;
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setWindowTitle(fild.pszTitle ? QString::fromLocal8Bit(fild.pszTitle) : save ? "Save As" : "Open");
    if (fild.pszOKButton)
        dlg.setLabelText(QFileDialog::Accept, QString::fromLocal8Bit(fild.pszOKButton));
    // A folder alone (ending with "/") is where the dialog starts; a name
    // starts it in the name's folder with the name suggested.
    const QString name = QFile::decodeName(QByteArray::fromStdString(suggested));
    if (name.endsWith('/')) {
        dlg.setDirectory(name);
    } else if (!name.isEmpty()) {
        QFileInfo info(name);
        dlg.setDirectory(info.absolutePath());
        dlg.selectFile(info.fileName());
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dlg.selectedFiles().first()).toStdString();
}

} // namespace

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild)
{
    if (!pfild || pfild->cbSize < sizeof(FILEDLG) || pfild->pfnDlgProc)
        return NULLHANDLE;
    pfild->lReturn = DID_CANCEL;
    pfild->lSRC = FDS_SUCCESSFUL;
    std::string suggested(pfild->szFullFile, strnlen(pfild->szFullFile, sizeof pfild->szFullFile));

    std::optional<std::string> chosen;
    if (modalScript) {
        auto answer = modalScript->fileDialog({hwndOwner, pfild->fl, suggested, std::nullopt});
        if (answer)
            chosen = *answer;
    } else {
        chosen = RunDialog(hwndOwner, *pfild, suggested);
    }

    if (chosen && chosen->size() >= sizeof pfild->szFullFile) {
        pfild->lSRC = FDS_ERR_PATH_TOO_LONG; // never a truncated path: it could name another file
    } else if (chosen) {
        std::memcpy(pfild->szFullFile, chosen->c_str(), chosen->size() + 1);
        pfild->lReturn = DID_OK;
    }
    return reinterpret_cast<HWND>(1);
}
