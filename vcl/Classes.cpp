#include "Classes.h"

#include <algorithm>

#include "SysUtils.h"

TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    // Rectangles that only touch count as disjoint: {0,0,10,10} and {10,0,20,10} give all zeros,
    // not {10,0,10,10}.
    if (r.IsEmpty()) return {};
    return r;
}

void InflateRect(TRect& r, int dx, int dy)
{
    r.Left -= dx;
    r.Top -= dy;
    r.Right += dx;
    r.Bottom += dy;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner)
{
    if (FOwner) FOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    FDestroying = true;
    if (FAlive) *FAlive = false;
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

TAlive TComponent::Alive() const
{
    if (!FAlive) FAlive = std::make_shared<bool>(!FDestroying);
    if (FDestroying) *FAlive = false;
    return TAlive(FAlive);
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        c->BeforeDestruction();
        delete c;  // its destructor removes it from the list
    }
}

void TComponent::RemoveComponent(TComponent* c)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it != FComponents.end()) FComponents.erase(it);
}

int TStringList::AddObject(const std::string& s, intptr_t o)
{
    FItems.push_back({s, o});
    return Count() - 1;
}

void TStringList::InsertObject(int i, const std::string& s, intptr_t o)
{
    // An index equal to Count() is valid here and appends, whereas Delete refuses it.
    if (i < 0 || i > Count()) throw EListError(Format("Listenindex überschreitet das Maximum (%s)", {IntToStr(i)}));
    FItems.insert(FItems.begin() + i, Item{s, o});
}

void TStringList::Delete(int i)
{
    if (i < 0 || i >= Count()) throw EListError(Format("Listenindex überschreitet das Maximum (%s)", {IntToStr(i)}));
    FItems.erase(FItems.begin() + i);
}
