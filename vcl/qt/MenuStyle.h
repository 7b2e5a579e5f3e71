// Owner drawing for popup menus: a style that asks each owner-drawn item for its size
// and lets it paint itself on a canvas, while the menu keeps Qt's mouse and keyboard
// handling.
#pragma once

#include <QProxyStyle>

#include "Menus.h"

class QMenu;

class TMenuStyle : public QProxyStyle {
public:
    explicit TMenuStyle(TPopupMenu* menu);
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    TMenuItem* ItemOf(const QStyleOption* option) const;
    TPopupMenu* FMenu;
};

// The platform menu for a popup menu, not yet shown. When `chosen` is given, it
// receives the item the user picks.
QMenu* BuildPlatformMenu(TPopupMenu& m, TMenuItem** chosen);
