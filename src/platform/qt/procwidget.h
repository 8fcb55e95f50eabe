// The widget of a window of a registered (program-defined) class: it draws
// nothing of its own and hands what happens to it to its procedure.
#pragma once

#include <QWidget>

class ProcWidget : public QWidget {
public:
    explicit ProcWidget(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }
};
