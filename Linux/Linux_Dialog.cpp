// The dialog window's object: initialisation, event handling, focus and the caret.
#include "Linux/Linux_Dialog.h"

#include "Platform/Console.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr unsigned long kBackgroundColour = 0xE0E0E0;
constexpr unsigned long kCaretOnColour = 0x000000;
constexpr unsigned long kCaretOffColour = 0xFFFFFF;
constexpr int32_t kCharWidth = 9;

}  // namespace

void DialogControl::Init(int32_t controlKind)
{
    kind = controlKind;
    text = nullptr;
    scroll = 0;
    focus = pressed = dirty = centred = masked = false;
}

bool DialogControl::Contains(int32_t px, int32_t py) const
{
    return px >= x && py >= y && px <= x + width && py <= y + height;
}

void CXDialog::Init(_XDisplay* display, unsigned long window, int32_t width, int32_t height)
{
    m_display = display;
    m_window = window;
    m_width = width;
    m_height = height;
    if (!display || !window) {
        m_display = nullptr;
        return;
    }
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }
    XFontStruct* font = XLoadQueryFont(display, "9x15");
    if (!font) font = XLoadQueryFont(display, "fixed");
    if (!font) {
        g_ProcessConsole.Output("Failed to load debug font: dialogs disabled\n");
        m_display = nullptr;
        return;
    }
    m_font = font;
    XSetWindowBackground(display, window, kBackgroundColour);
    m_gc = XCreateGC(display, window, 0, nullptr);
    XSetFont(display, m_gc, font->fid);
    XSetForeground(display, m_gc, BlackPixel(display, 0));
    XSetFillStyle(display, m_gc, FillSolid);
    XClearWindow(display, window);
    m_shown = false;
    m_focusedField = nullptr;
}

void CXDialog::ReleaseXResources()
{
    if (m_display) {
        if (m_gc) XFreeGC(m_display, m_gc);
        if (m_font) XFreeFont(m_display, static_cast<XFontStruct*>(m_font));
    }
    m_gc = nullptr;
    m_font = nullptr;
    m_display = nullptr;
    m_shown = false;
    m_focusedField = nullptr;
}

// Window events of the dialog: focus, exposure, mapping and the window manager's close.
// Keys and buttons act on controls, which the dialog kinds add.
void CXDialog::HandleEvent(_XEvent* event)
{
    if (!m_display || !event) return;
    switch (event->type) {
    case FocusIn:
        SetFocused(true);
        break;
    case FocusOut:
        SetFocused(false);
        break;
    case Expose:
        if (event->xexpose.count == 0) Redraw(true);
        break;
    case MapNotify:
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        break;
    case ClientMessage:
        if (static_cast<Atom>(event->xclient.data.l[0]) == XInternAtom(m_display, "WM_DELETE_WINDOW", False)) {
            g_ProcessConsole.Output("Dialog Window closed\n");
            Close(0);
        }
        break;
    default:
        break;
    }
}

void CXDialog::Close(int32_t answer)
{
    if (!m_display) return;
    m_shown = false;
    XUnmapWindow(m_display, m_window);
    if (m_answerCallback) m_answerCallback(answer);
}

void CXDialog::Redraw(bool full)
{
    if (!m_display) return;
    if (full) XClearWindow(m_display, m_window);
    for (int32_t i = 0; i < m_controlCount; ++i)
        if (full || m_controls[i].dirty) m_controls[i].dirty = false;
}

// The caret line of the focused field, in black (on) or white (off).
void CXDialog::DrawCaret(bool on)
{
    if (!m_display || !m_focusedField) return;
    const DialogControl& f = *m_focusedField;
    const int32_t x = f.x + kCharWidth * (m_textLength - f.scroll) + 4;
    XSetForeground(m_display, m_gc, on ? kCaretOnColour : kCaretOffColour);
    XDrawLine(m_display, m_window, m_gc, x, f.y + 2, x, f.y + 27);
}

void CXDialog::SetCaret(bool on)
{
    if (!m_focusedField) return;
    m_caretVisible = on;
    DrawCaret(on);
}

void CXDialog::SetFocused(bool flag)
{
    m_hasFocus = flag;
    if (m_focusedField && m_focusedField->focus != flag) {
        m_focusedField->focus = flag;
        m_focusedField->dirty = true;
    }
    UpdateCaret();
}

// Blinks the caret every 15 calls while the window has the focus; hides it otherwise.
void CXDialog::UpdateCaret()
{
    if (m_hasFocus && m_focusedField) {
        const int32_t before = m_caretCountdown--;
        if (before <= 1) {
            m_caretCountdown = kDialogCaretPeriod;
            m_caretVisible = !m_caretVisible;
            DrawCaret(m_caretVisible);
        }
    } else if (!m_hasFocus) {
        const bool wasVisible = m_caretVisible;
        m_caretVisible = false;
        if (wasVisible && m_focusedField) DrawCaret(false);
    }
    Redraw(false);
}
