#include "Forms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Display.h"
#include "Internal.h"
#include "SysUtils.h"

using namespace vcl;

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

std::string ExceptionText(const std::string& message)
{
    std::string msg = message;
    if (!msg.empty()) {
        // Compare the last character, not the last byte: a UTF-8 text may end in a
        // multi-byte character, which sorts after "." as well.
        unsigned char last = static_cast<unsigned char>(msg.back());
        if (last > '.') msg += '.';
    }
    return msg;
}

void ReportCurrentException()
{
    if (Application) {
        Application->HandleException(Application);
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", ExceptionText(e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "Unbekannter Fehler.\n");
    }
}

TPlatform& Platform() { return Application->Platform(); }

void ControlGone(TControl* c)
{
    if (Application) Application->ControlGone(c);
}

// ---------------------------------------------------------------- scale factors

namespace {

std::string RoundedFactor(const std::string& text)
{
    char* end = nullptr;
    const double f = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(f)) return text;
    return std::to_string(std::max(1L, std::lround(f)));
}

}  // namespace

std::string RoundedScreenFactors(const std::string& list)
{
    // "2;1" or "HDMI-1=1.5;DP-1=1": each entry's value, after an optional name.
    std::string out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        const size_t eq = entry.rfind('=');
        entry = eq == std::string::npos ? RoundedFactor(entry) : entry.substr(0, eq + 1) + RoundedFactor(entry.substr(eq + 1));
        if (!out.empty() || start > 0) out += ';';
        out += entry;
        start = end + 1;
    }
    return out;
}


// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    InitPeer(CreateWindowPeer(*this));
    ColorChanged();
    UpdateWindowFlags();
    FIcon.OnChange = [this](TObject*) {
        if (Window()) Window()->SetIcon(FIcon.Data().Bytes);
    };
    if (Application) Application->FormCreatedEarly(this);
}

TForm::~TForm()
{
    if (Application) Application->FormDestroyed(this);
}

void TForm::AfterConstruction()
{
    // An error in OnCreate is reported, and the form is still created and shown.
    Guarded([&] {
        if (OnCreate) OnCreate(this);
    });
}

void TForm::BeforeDestruction()
{
    if (FDestroyHandled) return;
    FDestroyHandled = true;
    Guarded([&] {
        if (OnDestroy) OnDestroy(this);
    });
}

void TForm::SetCaption(const std::string& v)
{
    FCaption = v;
    if (Window()) Window()->SetCaption(v);
}

void TForm::SetBorderStyle(TFormBorderStyle v)
{
    FBorderStyle = v;
    UpdateWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons v)
{
    FBorderIcons = v;
    UpdateWindowFlags();
}

void TForm::SetFormStyle(TFormStyle v)
{
    FFormStyle = v;
    UpdateWindowFlags();
}

bool TForm::Fixed() const { return FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow; }

TWindowStyle TForm::Style() const
{
    TWindowStyle s;
    s.ToolWindow = FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin;
    s.Frameless = FBorderStyle == bsNone;
    s.FixedSize = Fixed();
    s.CloseBox = FBorderIcons.Contains(biSystemMenu);
    s.MinimizeBox = FBorderIcons.Contains(biSystemMenu) && FBorderIcons.Contains(biMinimize);
    s.MaximizeBox = FBorderIcons.Contains(biSystemMenu) && FBorderIcons.Contains(biMaximize) && !Fixed();
    s.StayOnTop = FFormStyle == fsStayOnTop;
    return s;
}

void TForm::UpdateWindowFlags()
{
    if (!Window()) return;
    Window()->SetStyle(Style());
    Window()->Place({Left(), Top()}, Width(), Height());
}

void TForm::SetBounds(int l, int t, int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    StoreBounds(l, t, w, h);
    // Left and Top place the outer frame, as for any top-level window.
    if (Window()) Window()->Place({l, t}, w, h);
}

void TForm::WindowScreenChanged()
{
    // On a monitor of another scale the window keeps its size in design pixels.
    if (Window()) Window()->FitToScreen(Width(), Height(), Fixed());
}

void TForm::WindowMoved(TPoint topLeft, bool shown)
{
    // The first move of the shown window is the window manager's placement, which may
    // put it elsewhere than asked (sway centres its floating windows): that place is not
    // the user's, and the form keeps the one it asked for. A window manager that places
    // the window where asked may not report a move at all: after a second, any move is
    // the user's.
    if (!shown) return;
    if (FPlacing) {
        FPlacing = false;
        if (std::chrono::steady_clock::now() - FShownAt < std::chrono::seconds(1)) return;
    }
    // The window manager or the user moved the window: remember where, without
    // moving it again (placing the window here would answer with another move).
    StoreBounds(topLeft.X, topLeft.Y, Width(), Height());
}

void TForm::ColorChanged()
{
    if (Window()) Window()->SetColor(Color());
    TWinControl::ColorChanged();
}

bool TForm::Showing() const { return Window() && Window()->Showing(); }

void TForm::Show()
{
    SetVisible(true);
    if (!Window() || Window()->Showing()) return;
    if (OnShow) OnShow(this);
    FPlacing = true;
    FShownAt = std::chrono::steady_clock::now();
    Window()->Show();
}

void TForm::Close()
{
    TCloseAction action = caHide;
    if (OnClose) {
        const bool mainForm = Application && Application->MainForm() == this;
        if (mainForm) Application->NoteClosing(true);
        try {
            OnClose(this, action);
        } catch (...) {
            if (mainForm) Application->NoteClosing(false);
            throw;
        }
        if (mainForm) Application->NoteClosing(false);
    }
    if (action == caNone) return;
    if (Application && Application->MainForm() == this) Application->Terminate();
    SetVisible(false);
    if (Window()) Window()->Hide();
}

void TForm::WindowCloseRequest()
{
    // The form decides: Close runs OnClose and hides the window itself, or leaves it
    // open when OnClose raised an error or chose caNone.
    if (!Destroying()) Guarded([&] { Close(); });
}

void TForm::WindowDestroyed()
{
    if (Destroying()) return;
    // A program without its main window is lost to the user, who cannot close it any
    // more: its loss ends the program the way the end of the session does, with the save
    // (whose failure goes to standard error, with nowhere left to show it). Another form
    // closes as if the user had closed it.
    if (Application && Application->MainForm() == this)
        Application->EndSession();
    else
        Guarded([&] { Close(); });
}

bool TForm::KeyDown(WORD& Key, TShiftState Shift)
{
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    return Key == 0;
}

bool TForm::WindowKeyDown(TVirtualKey key, TShiftState shift)
{
    if (Destroying()) return false;
    WORD k = key;
    bool consumed = false;
    Guarded([&] { consumed = KeyDown(k, shift); });
    return consumed;
}

// ---------------------------------------------------------------- painting

void TForm::InvalidateArea(const TRect& r)
{
    if (!Window() || r.IsEmpty()) return;
    if (!FPainting) {
        if (FDeferredRepaints.empty()) return Window()->Invalidate(r);
        std::vector<TRect> parts = std::move(FDeferredRepaints);
        FDeferredRepaints.clear();
        parts.push_back(r);
        Window()->Invalidate(parts);
        return;
    }
    // Asked for while the window paints (a readout that the view's paint changes): the
    // platform would repaint it in a pass of its own right after this one, and each pass
    // hands the window to the display server again. Kept back, the repaint joins the
    // window's next one, which the running view asks for in the loop's next pass; the
    // application sees to it that it comes when nothing else asks (FlushRepaints).
    if (FDeferredRepaints.empty()) FDeferredSince = Application->LoopPasses();
    FDeferredRepaints.push_back(r);
}

void TForm::FlushDeferredRepaints()
{
    if (FDeferredRepaints.empty()) return;
    const std::vector<TRect> parts = std::move(FDeferredRepaints);
    FDeferredRepaints.clear();
    if (Window()) Window()->Invalidate(parts);
}

void TForm::WindowPaint(TPaintDevice& device, const std::vector<TRect>& dirty)
{
    if (Destroying()) return;
    FPainting = true;
    for (TControl* c : Controls()) {
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Visible()) continue;
        const TRect bounds = g->BoundsRect();
        TRect part;
        for (const TRect& r : dirty) {
            const TRect p = IntersectRect(bounds, r);
            if (p.IsEmpty()) continue;
            part = part.IsEmpty() ? p
                                  : TRect{std::min(part.Left, p.Left), std::min(part.Top, p.Top),
                                          std::max(part.Right, p.Right), std::max(part.Bottom, p.Bottom)};
        }
        if (part.IsEmpty()) continue;
        device.Enter({bounds.Left, bounds.Top}, {0, 0, bounds.Width(), bounds.Height()});
        g->PaintOn(device, {part.Left - bounds.Left, part.Top - bounds.Top, part.Right - bounds.Left, part.Bottom - bounds.Top});
        device.Leave();
    }
    FPainting = false;
}

// ---------------------------------------------------------------- the mouse

// The controls are windowless: the form's window gets the mouse and hands it on, as the
// classic desktop does. A press captures the input until the release; the control is
// told each time the pointer crosses its bounds; a left press and release inside make a
// click; the second press of a double click makes a double click, before its press.

bool TForm::PointerWithin(const TControl* c) const
{
    return c && Window() && c->BoundsRect().Contains(Window()->ScreenToClient(FPointer));
}

void TForm::Hover(TControl* c)
{
    if (c == FHover) return;
    TControl* old = FHover;
    FHover = c;
    if (old) old->RoutePointerCrossed(false);
    if (FHover) FHover->RoutePointerCrossed(true);
    if (Window()) Window()->SetCursor(FHover ? FHover->Cursor() : Cursor());
}

void TForm::ControlCursorChanged(TControl* c)
{
    if (c == FHover && Window()) Window()->SetCursor(c->Cursor());
}

void TForm::ControlGone(TControl* c)
{
    if (FHover == c) FHover = nullptr;
    if (FGrab == c) FGrab = nullptr;
    if (FLastPress == c) FLastPress = nullptr;
    if (FCovered == c) FCovered = nullptr;
}

namespace {
TPoint Local(const TControl* c, TPoint p) { return {p.X - c->Left(), p.Y - c->Top()}; }
}  // namespace

void TForm::WindowMouseMove(TPoint p, TShiftState shift)
{
    if (Destroying()) return;
    FPointer = Window()->ClientToScreen(p);
    FollowCoveredPointer();
    if (!FButtonsHeld) Hover(ControlAtPos(p));
    if (TControl* target = FButtonsHeld ? FGrab : FHover) target->RouteMouseMove(Local(target, p), shift);
}

void TForm::WindowMouseDown(TMouseButton button, TPoint p, TShiftState shift, bool doubleClick)
{
    if (Destroying()) return;
    FPointer = Window()->ClientToScreen(p);
    if (!FButtonsHeld) {
        Hover(ControlAtPos(p));
        FGrab = FHover;
    }
    FButtonsHeld = true;
    TControl* c = FGrab;
    // A double click counts on the control that had the first press; a press that
    // follows one elsewhere soon enough is a plain press.
    if (doubleClick && c != FLastPress) doubleClick = false;
    FLastPress = c;
    if (c) c->RouteMouseDown(button, Local(c, p), shift, doubleClick);
}

void TForm::WindowMouseUp(TMouseButton button, TPoint p, TShiftState shift, bool buttonsLeft)
{
    if (Destroying()) return;
    FPointer = Window()->ClientToScreen(p);
    TControl* c = FGrab;
    if (!buttonsLeft) {
        FButtonsHeld = false;
        FGrab = nullptr;
    }
    if (c) c->RouteMouseUp(button, Local(c, p), shift, buttonsLeft);
    // Once every button is up, the control under the pointer is the one it is over.
    if (!FButtonsHeld && !Destroying() && Window()) Hover(ControlAtPos(Window()->ScreenToClient(FPointer)));
}

void TForm::WindowMouseLeave()
{
    if (Destroying() || FButtonsHeld) return;
    // A popup menu that opens at the pointer covers the control under it, and the
    // platform then tells the window that the pointer has left. It has not crossed the
    // control's bounds, though: it stands where it stood, and a button pressed to open
    // its menu stays pressed until the menu closes and the release is handled. While
    // the popup is open, the control follows the pointer through the events the popup
    // gets: it learns when the pointer really leaves it, and when it comes back.
    if (FHover && Platform().PopupShowing() && PointerWithin(FHover)) {
        FCovered = FHover;
        return;
    }
    Hover(nullptr);
}

void TForm::PointerSeen(TPoint screen)
{
    FPointer = screen;
    FollowCoveredPointer();
}

void TForm::PopupClosed() { FollowCoveredPointer(); }

void TForm::FollowCoveredPointer()
{
    if (!FCovered) return;
    TControl* c = FCovered;
    if (!Platform().PopupShowing()) FCovered = nullptr;
    const bool inside = PointerWithin(c);
    if (!inside && FHover == c) {
        FHover = nullptr;
        c->RoutePointerCrossed(false);
        if (Window()) Window()->SetCursor(Cursor());
    } else if (inside) {
        if (FHover != c) Hover(c);
        c->RoutePointerCrossed(true);
    }
}

bool TForm::WindowHint(TPoint p, std::string& text, TRect& area)
{
    TControl* c = ControlAtPos(p);
    if (!c || Destroying() || !c->ShowHint() || c->Hint().empty()) return false;
    text = c->Hint();
    // A hint may carry a long form behind "|"; the hint shows the short form.
    if (const size_t bar = text.find('|'); bar != std::string::npos) text.resize(bar);
    area = c->BoundsRect();
    return true;
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr)
{
    Application = this;
    FPlatform = StartPlatform(argc, argv, *this);
    Screen = new TScreen(this);
    // The executable's name without its last extension, as a program that sets no
    // title of its own is called.
    FTitle = ExtractFileName(ExeName());
    if (const size_t dot = FTitle.rfind('.'); dot != std::string::npos && dot > 0) FTitle.resize(dot);
}

TApplication::~TApplication()
{
    OnIdle = nullptr;
    OnActivate = nullptr;
    OnDeactivate = nullptr;
    // Forms and their components go while the platform is still there.
    DestroyComponents();
    Screen = nullptr;
    FPlatform.reset();
    Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::FormCreatedEarly(TForm* form) { FForms.push_back(form); }

void TApplication::FormCreated(TForm* form)
{
    if (!FMainForm) FMainForm = form;
    form->AfterConstruction();
}

void TApplication::FormDestroyed(TForm* f)
{
    if (FMainForm == f) FMainForm = nullptr;
    FForms.erase(std::remove(FForms.begin(), FForms.end(), f), FForms.end());
}

void TApplication::PlatformPointerSeen(TPoint screen)
{
    for (TForm* f : FForms) f->PointerSeen(screen);
}

void TApplication::ControlGone(TControl* c)
{
    for (TForm* f : FForms) f->ControlGone(c);
}

void TApplication::PlatformPopupClosed()
{
    for (TForm* f : FForms) f->PopupClosed();
}

std::string TApplication::ExeName() const { return FPlatform->ExeName(); }

int TApplication::Run()
{
    if (FMainForm && !FTerminated) {
        Guarded([&] { FMainForm->Show(); });
        if (FMainForm && FMainForm->Showing()) ActivateNewMainWindow();
    }
    while (!FTerminated) HandleMessage();
    return FExitCode;
}

void TApplication::ActivateNewMainWindow()
{
    // On the classic desktop a newly shown main window is activated before it first
    // paints, so its first picture is already the active one. An X11 window manager
    // gives the focus only after the window's first expose; waiting for it would paint
    // the inactive picture first. So the activation comes now, and the platform's own
    // state confirms it a moment later, or takes it back where the window manager did
    // not give the window the focus after all.
    SetActiveFromPlatform(true);
    FPlatform->Loop().After(1500, [this, form = FMainForm->Alive()] {
        if (form.Holds()) Guarded([&] { SetActiveFromPlatform(FPlatform->ApplicationActive()); });
    });
}

void TApplication::ProcessMessages()
{
    // Without a display, processing would only run into the toolkit's own end again.
    if (FDisplayLost) return;
    FlushRepaints(true);
    FPlatform->Loop().ProcessEvents(false);
}

void TApplication::FlushRepaints(bool all)
{
    for (TForm* f : FForms)
        if (all || f->DeferredSince() < FLoopPasses) f->FlushDeferredRepaints();
}

bool TApplication::RunIdleHandler()
{
    bool done = true;
    Guarded([&] {
        if (OnIdle) OnIdle(this, done);
    });
    return done;
}

void TApplication::LoopPass(bool freeDeferred, const std::function<bool()>& running)
{
    ++FLoopPasses;
    TEventLoop& loop = FPlatform->Loop();
    loop.ProcessEvents(false);
    if (freeDeferred) loop.FreeDeferred();
    if (!running()) return;
    const bool done = RunIdleHandler();
    // Where the screen's picture arrives by itself or the display reports its changes, an
    // idle pass that is not done waits for the next change instead of painting the same
    // picture again: a repaint of an unchanged screen under an unchanged pointer paints
    // the picture that is there already, so the same pictures come in the same order.
    DisplayFollowChanges(!done);
    const bool wait = (done || DisplayPacesRepaints()) && running();
    // Repaints kept back during a paint join the next repaint of their window; before
    // the loop waits, or once a whole pass went by without one, they go on their own.
    FlushRepaints(wait);
    if (wait) loop.ProcessEvents(true);
}

void TApplication::HandleMessage()
{
    LoopPass(true, [this] { return !FTerminated; });
}

void TApplication::ModalLoop(const std::function<bool()>& running)
{
    // As the main loop, but without freeing what was handed over for freeing: whoever
    // runs this loop may still hold it further up the stack.
    while (running()) LoopPass(false, running);
}

void TApplication::Terminate()
{
    FTerminated = true;
    // Whatever is open on top of the windows runs a loop of its own, which would keep
    // the program from ending: popup menus close and dialogs are cancelled.
    FPlatform->CloseModals();
    FPlatform->Loop().Wake();
}

void TApplication::EndSession()
{
    if (FEndingSession) return;
    FEndingSession = true;
    if (FMainForm && FMainForm->Showing()) {
        try {
            FMainForm->Close();
        } catch (...) {
            // The window stays when its close fails, but the session is over: the
            // error goes to standard error and the process ends all the same.
            FExitCode = 1;
            ReportCurrentException();
        }
    }
    Terminate();
}

void TApplication::DisplayLost()
{
    if (FDisplayLost) return;
    FDisplayLost = true;
    FEndingSession = true;  // errors go to standard error from now on
    OnIdle = nullptr;
    bool saved = true;
    // A close under way has saved already or is about to: its own OnClose goes on once
    // this returns, if the process does.
    if (FMainForm && FMainForm->Showing() && !FClosing && FMainForm->OnClose) {
        try {
            TCloseAction action = caHide;
            FMainForm->OnClose(FMainForm, action);
        } catch (...) {
            saved = false;
            ReportCurrentException();
        }
    }
    std::fprintf(stderr, "%s: Die Verbindung zur Anzeige ist abgebrochen%s.\n", FTitle.c_str(),
                 saved ? "; die Einstellungen sind gespeichert" : "");
    std::fflush(stderr);
}

void TApplication::SetActiveFromPlatform(bool active)
{
    if (active == FActive) return;
    FActive = active;
    if (active) {
        if (OnActivate) OnActivate(this);
    } else {
        if (OnDeactivate) OnDeactivate(this);
    }
}

void TApplication::HandleException(TObject*)
{
    try {
        throw;
    } catch (const EAbort&) {
        // Silent by design.
    } catch (const std::exception& e) {
        if (OnException)
            OnException(this, e);
        else
            ShowException(e.what());
    } catch (...) {
        const Exception e("Unbekannter Fehler");
        if (OnException)
            OnException(this, e);
        else
            ShowException(e.what());
    }
}

void TApplication::ShowException(const std::string& message)
{
    if (FEndingSession) {
        std::fprintf(stderr, "%s: %s\n", FTitle.c_str(), ExceptionText(message).c_str());
        return;
    }
    FPlatform->ShowError(FTitle, ExceptionText(message));
}

// ---------------------------------------------------------------- TScreen

void TScreen::SetCursor(TCursor c)
{
    FCursor = c;
    Platform().SetOverrideCursor(c);
}

int TScreen::MonitorCount() const { return int(Platform().Monitors().size()); }

TRect TScreen::MonitorRect(int i) const
{
    const auto list = Platform().Monitors();
    return i >= 0 && i < int(list.size()) ? list[size_t(i)] : TRect{};
}

TRect TScreen::WorkAreaRect(int i) const
{
    const auto list = Platform().WorkAreas();
    return i >= 0 && i < int(list.size()) ? list[size_t(i)] : TRect{};
}
