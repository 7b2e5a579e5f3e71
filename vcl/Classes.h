// Basic types of the component model: points, rectangles, events, components that
// own components, and the string list that carries an object per entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const TSize&) const = default;
};

// Right and Bottom lie just outside the rectangle, as everywhere in this layer.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    bool operator==(const TRect&) const = default;
};

inline TPoint Point(int x, int y) { return {x, y}; }
inline TRect Rect(int l, int t, int r, int b) { return {l, t, r, b}; }
TRect IntersectRect(const TRect& a, const TRect& b);
void InflateRect(TRect& r, int dx, int dy);

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
constexpr TShiftFlag ssShift = TShiftFlag::ssShift;
constexpr TShiftFlag ssAlt = TShiftFlag::ssAlt;
constexpr TShiftFlag ssCtrl = TShiftFlag::ssCtrl;
constexpr TShiftFlag ssLeft = TShiftFlag::ssLeft;
constexpr TShiftFlag ssRight = TShiftFlag::ssRight;
constexpr TShiftFlag ssMiddle = TShiftFlag::ssMiddle;
constexpr TShiftFlag ssDouble = TShiftFlag::ssDouble;

// A set of the flags of one enumeration whose members are single bits, used as in
// `Shift.Contains(ssCtrl)` or `TFontStyles{fsBold, fsItalic}`.
template <class Flag>
class TSet {
public:
    TSet() = default;
    TSet(std::initializer_list<Flag> flags) {
        for (auto f : flags) Include(f);
    }
    bool Contains(Flag f) const { return (FBits & unsigned(f)) != 0; }
    void Include(Flag f) { FBits |= unsigned(f); }
    void Exclude(Flag f) { FBits &= ~unsigned(f); }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TSet&) const = default;

private:
    unsigned FBits = 0;
};

// Modifier and button flags.
using TShiftState = TSet<TShiftFlag>;

// A component owns the components created with it as owner and frees them, newest
// first, when it is freed itself.
// Whether a component still stands, for work that runs later (from the message loop)
// and must not touch a component that has gone meanwhile.
class TAlive {
public:
    TAlive() = default;
    explicit TAlive(std::shared_ptr<const bool> flag) : FFlag(std::move(flag)) {}
    bool Holds() const { return FFlag && *FFlag; }

private:
    std::shared_ptr<const bool> FFlag;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& v) { FName = v; }
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t v) { FTag = v; }
    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int i) const { return FComponents.at(size_t(i)); }

    // True from the start of the destructor chain on; handlers use it to stay quiet.
    bool Destroying() const { return FDestroying; }
    // A token that holds while the component stands and is not being destroyed.
    TAlive Alive() const;

    // Runs while the whole object still stands, just before it is freed: a form's
    // OnDestroy handler, for instance, may still use every member of the form. The
    // owner calls it for each component it frees; Free calls it too.
    virtual void BeforeDestruction() {}
    // Frees the component the way its owner would.
    void Free()
    {
        BeforeDestruction();
        delete this;
    }

protected:
    // Frees the owned components now; controls call it before they drop their
    // platform window, so that children go first.
    void DestroyComponents();
    void BeginDestroy() { FDestroying = true; }

private:
    void InsertComponent(TComponent* c) { FComponents.push_back(c); }
    void RemoveComponent(TComponent* c);

    TComponent* FOwner = nullptr;
    std::string FName;
    mutable std::shared_ptr<bool> FAlive;
    intptr_t FTag = 0;
    std::vector<TComponent*> FComponents;
    bool FDestroying = false;
};

// Strings with an object slot per entry. The slot holds an integer or a pointer that
// the list does not own.
class TStringList : public TObject {
public:
    int Count() const { return int(FItems.size()); }
    const std::string& Strings(int i) const { return FItems.at(size_t(i)).Text; }
    void SetStrings(int i, const std::string& s) { FItems.at(size_t(i)).Text = s; }
    intptr_t Objects(int i) const { return FItems.at(size_t(i)).Object; }
    void SetObjects(int i, intptr_t o) { FItems.at(size_t(i)).Object = o; }
    int Add(const std::string& s) { return AddObject(s, 0); }
    int AddObject(const std::string& s, intptr_t o);
    void InsertObject(int i, const std::string& s, intptr_t o);
    void Delete(int i);
    void Clear() { FItems.clear(); }

private:
    struct Item {
        std::string Text;
        intptr_t Object = 0;
    };
    std::vector<Item> FItems;
};
