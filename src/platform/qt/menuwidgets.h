// The instance data and the widgets of WC_MENU windows: a text menu bar with
// pull-downs and a toolbar of bitmap items, both wrapping their items onto
// more rows when narrow. Both post WM_COMMAND to the menu's owner when an
// item is chosen.
#pragma once

#include "windowinternals.h"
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

// A menu window's instance data: its items, which the procedure reads and
// changes (then telling the widget). The widget fills them from the
// template as it builds what shows them.
struct MenuData : ControlData {
    std::vector<MenuItem> items;
};

// The widget of a menu window, or null.
class MenuWidget;
MenuWidget* MenuOf(HWND hwnd);
// The item with this id (separators aside), searching pull-downs too when
// deep; null when there is none.
MenuItem* FindItem(std::vector<MenuItem>& items, SHORT id, bool deep);

// "~File" -> "&File" ("&" doubled), the key hint after a backspace or tab
// becoming Qt's tab-separated hint, which a QMenu shows but does not bind.
QString MenuQtText(const std::string& text);
// The mnemonic letter ("~F" -> 'F'), or 0.
QChar MenuMnemonic(const std::string& text);
// The text without mnemonic marker, key hint and trailing "...": "Save ~As..." -> "Save As".
QString MenuPlainText(const std::string& text);

// The rule by which both menu windows place their items, and so the answer
// both give to WM_ADJUSTWINDOWPOS: items flow left to right in rows as high
// as the tallest item; an item that does not fit beside the previous one
// starts a new row; a gap (an item of no height) at the start of a row takes
// no room. Rects come back in the order of sizes; *height is the whole height.
struct FlowMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    int spacing = 0; // between neighbours in a row
};
std::vector<QRect> FlowLayout(const std::vector<QSize>& sizes, int width, const FlowMargins& margins, int* height);

class MenuWidget : public QWidget {
public:
    MenuWidget(HWND hwnd, MenuData& data, QWidget* parent);
    HWND Hwnd() const { return hwnd_; }

    std::vector<MenuItem>& items; // the instance data's, which outlives the widget

    // The rectangles of the items flowed into rows at width cx, and the
    // height those rows take.
    virtual std::vector<QRect> Layout(int cx, int* height) const = 0;
    // The height the items need at width cx (WM_ADJUSTWINDOWPOS).
    int HeightForWidth(int cx) const
    {
        int height = 0;
        Layout(cx, &height);
        return height;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int cx) const override { return HeightForWidth(cx); }

    // Keyboard mode: one item is selected, Left and Right move the selection,
    // Enter acts on it, Esc ends the mode and Tab passes the keyboard on. F10
    // and Tab pass the keyboard from one menu window of a frame to the next
    // (see MenuKeys in menuwidget.cpp). Entering selects the first item that can be.
    void EnterKeyboardMode();
    void LeaveKeyboardMode();
    bool InKeyboardMode() const { return keyboard_; }

    // Opens the pull-down of the bar item with this mnemonic letter; false if none.
    virtual bool OpenByMnemonic(QChar) { return false; }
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

protected:
    // Acts on a key of keyboard mode; false when not in the mode or not its key.
    bool KeyboardKey(int key);
    // Selects the first selectable item from index on in direction step, wrapping.
    void Select(int index, int step);
    // Ends keyboard mode when the focus has gone outside this window.
    void FocusLeft();
    // An item that the keyboard can select: no separator, not disabled.
    virtual bool Selectable(int index) const;
    // Shows the selected item as selected, with the keyboard focus.
    virtual void ShowSelection() = 0;
    // What Enter does with the selected item.
    virtual void ActivateSelected() = 0;
    // Called when keyboard mode ends.
    virtual void KeyboardModeEnded() {}

    bool keyboard_ = false;
    int selected_ = -1; // the keyboard's item, while in keyboard mode

private:
    HWND hwnd_;
};
// Lets F10, Tab and Alt with a mnemonic letter reach this menu window of its
// frame; called once the widget has its parent.
void AddToFrameKeys(MenuWidget* menu);

MenuWidget* CreateTextMenuBar(HWND hwnd, MenuData& data, QWidget* parent, const MENUTEMPLATE& tmpl);
MenuWidget* CreateToolbar(HWND hwnd, MenuData& data, QWidget* parent, const MENUTEMPLATE& tmpl);
