// The widgets behind WC_MENU windows: a text menu bar with pull-downs that
// wraps its items onto more rows when narrow, and a toolbar of bitmap items
// in one row. Both post WM_COMMAND to the menu's owner when an item is chosen.
#pragma once

#include "windowimpl.h"
#include "../pmmenu.h"

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QAction;
class QMenu;

// One item of a menu window, on the bar itself or in a pull-down.
struct MenuItem {
    USHORT style = 0;     // MIS_*
    USHORT attribute = 0; // MIA_*
    SHORT id = MID_NONE;
    std::string text;     // as in the template
    QAction* action = nullptr; // the pull-down entry of an item in a pull-down
    QMenu* popup = nullptr;    // the pull-down of an MIS_SUBMENU item on the bar
    std::vector<MenuItem> children;
};

// "~File" -> "&File" ("&" doubled), the key hint after a backspace or tab
// becoming Qt's tab-separated hint, which a QMenu shows but does not bind.
QString MenuQtText(const std::string& text);
// The mnemonic letter ("~F" -> 'F'), or 0.
QChar MenuMnemonic(const std::string& text);
// The text without mnemonic marker, key hint and trailing "...": "Save ~As..." -> "Save As".
QString MenuPlainText(const std::string& text);

class MenuWidget : public QWidget {
public:
    MenuWidget(HWND hwnd, QWidget* parent);
    HWND Hwnd() const { return hwnd_; }

    std::vector<MenuItem> items;

    // The height the items need at width cx (WM_ADJUSTWINDOWPOS).
    virtual int HeightForWidth(int cx) const = 0;
    // Keyboard use: F10 and Tab pass the keyboard from one menu window of a
    // frame to the next (see MenuKeys in menu.cpp).
    virtual void EnterKeyboardMode() = 0;
    virtual void LeaveKeyboardMode() = 0;
    virtual bool InKeyboardMode() const = 0;
    // Opens the pull-down of the bar item with this mnemonic letter; false if none.
    virtual bool OpenByMnemonic(QChar letter) { return false; }
    // The rectangle of the bar's item at index, in the widget's coordinates.
    virtual QRect ItemRect(int index) const = 0;
    // Called after an item's text or attributes changed.
    virtual void ItemChanged(MenuItem& item) = 0;

    // What a click on the item does: posts its command (pull-downs: nothing).
    void Choose(const MenuItem& item);
    // Gives the keyboard to the next menu window of the frame, or back to the window.
    void PassKeyboard();
    // Ends keyboard use of every menu window and gives the focus back.
    void EndKeyboard();

private:
    HWND hwnd_;
};


QWidget* CreateTextMenuBar(HWND hwnd, QWidget* parent, const MENUTEMPLATE& tmpl);
QWidget* CreateToolbar(HWND hwnd, QWidget* parent, const MENUTEMPLATE& tmpl);
