// The dialog window's object: its controls, events, focus and the blinking caret.
#ifndef RUNNER_LINUX_LINUX_DIALOG_H
#define RUNNER_LINUX_LINUX_DIALOG_H

#include <cstdint>

struct _XDisplay;
struct _XGC;
union _XEvent;

// One control of the dialog window: a button (0), a text field (1) or a label (2).
struct DialogControl {
    int32_t x, y, width, height;
    int32_t kind;
    int32_t answer;
    const char* text;        // not owned; a text field edits it in place
    int32_t scroll;          // first visible character of a text field
    bool focus;              // text field: has the text focus; button: hot
    bool pressed;
    bool dirty;
    bool centred;
    bool masked;

    void Init(int32_t controlKind);
    // All four edges inside.
    bool Contains(int32_t px, int32_t py) const;
};

constexpr int32_t kDialogMaxControls = 10;
constexpr int32_t kDialogCaretPeriod = 15;

// The one dialog of the run, shown in its own X window; never freed.
class CXDialog {
public:
    // Fixed size hints, the font ("9x15", else "fixed"), background and graphics context.
    // Without a font dialogs are disabled (display null).
    void Init(_XDisplay* display, unsigned long window, int32_t width, int32_t height);
    // One event of the dialog window.
    void HandleEvent(_XEvent* event);
    // Once per loop pass while shown: caret blink, then the dirty controls.
    void UpdateCaret();
    void SetFocused(bool flag);
    void SetCaret(bool on);
    // Hides the window and hands the answer to the callback.
    void Close(int32_t answer);
    // With full the window is cleared; the controls' drawing comes with the dialog kinds.
    void Redraw(bool full);
    // Frees the font and graphics context before the display closes; the dialog is disabled after.
    void ReleaseXResources();
    bool IsOpen() const { return m_shown; }
    bool IsEnabled() const { return m_display != nullptr; }

    _XDisplay* m_display;
    unsigned long m_window;
    _XGC* m_gc;
    void* m_font;                 // XFontStruct
    DialogControl m_controls[kDialogMaxControls];
    int32_t m_controlCount;
    void (*m_answerCallback)(int32_t answer);
    DialogControl* m_focusedField;
    int32_t m_textLength;
    bool m_caretVisible;
    int32_t m_caretCountdown;
    bool m_hasFocus;
    bool m_shown;
    int32_t m_width, m_height;

private:
    void DrawCaret(bool on);
};

#endif
