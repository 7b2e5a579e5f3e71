// Menu items and the popup menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"

using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;

enum TMenuAutoFlag { maAutomatic, maManual, maParent };
enum TTrackButton { tbRightButton, tbLeftButton };

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    // Drawn unchanged: an ampersand is a character, never an access key.
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v) { FCaption = v; }
    bool IsLine() const { return FCaption == "-"; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool v) { FChecked = v; }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v) { FGroupIndex = v; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }

    // The item's place among its parent's items, from 0.
    int MenuIndex() const;
    TMenuItem* Parent() const { return FParent; }
    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int i) const { return FItems.at(size_t(i)); }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);

    // Runs OnClick.
    virtual void Click();

    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;
    TMenuMeasureItemEvent OnMeasureItem;

private:
    std::string FCaption;
    bool FChecked = false;
    int FGroupIndex = 0;
    bool FEnabled = true;
    bool FVisible = true;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    TMenuItem* Items() { return &FItems; }
    // Shows the menu with its top-left corner at the screen point and returns when it
    // closes; the chosen item's OnClick runs after that, from the message loop.
    void Popup(int x, int y);
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool v) { FAutoPopup = v; }
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool v) { FOwnerDraw = v; }
    TMenuAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
    void SetAutoHotkeys(TMenuAutoFlag v) { FAutoHotkeys = v; }
    TMenuAutoFlag AutoLineReduction() const { return FAutoLineReduction; }
    void SetAutoLineReduction(TMenuAutoFlag v) { FAutoLineReduction = v; }
    TTrackButton TrackButton() const { return FTrackButton; }
    void SetTrackButton(TTrackButton v) { FTrackButton = v; }

    TNotifyEvent OnPopup;

    // The canvas owner-drawn items measure and draw with.
    TCanvas* ItemCanvas() { return &FItemCanvas; }

private:
    TMenuItem FItems;
    TCanvas FItemCanvas;
    bool FAutoPopup = true;
    bool FOwnerDraw = false;
    TMenuAutoFlag FAutoHotkeys = maAutomatic;
    TMenuAutoFlag FAutoLineReduction = maAutomatic;
    TTrackButton FTrackButton = tbRightButton;
};
