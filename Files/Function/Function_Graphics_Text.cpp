// The text built-ins over the text back ends; each works on a private copy of its text.
#include "Files/Function/Function_Graphics_Text.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

constexpr int32_t kTextBufferSize = 1024;

// The text form of any value (numbers and arrays draw directly), owned by the holder.
class ValueText {
public:
    explicit ValueText(const RValue* value) { ValueToCString(value, kTextBufferSize, &m_text); }
    // A copy of a string argument, as the measuring built-ins read it.
    explicit ValueText(const char* text)
    {
        const size_t n = text ? strlen(text) : 0;
        m_text = static_cast<char*>(MEM_ALLOC(n + 1));
        if (n) memcpy(m_text, text, n);
        m_text[n] = 0;
    }
    ~ValueText() { MEM_FREE(m_text); }
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;
    char* Get() { return m_text; }

private:
    char* m_text = nullptr;
};

void SetReal(RValue* result, double d) { *result = MakeReal(d); }

// Corner colours c1..c4 from argument `first` on.
void ArgColours(RValue* args, int first, int32_t c[4])
{
    for (int i = 0; i < 4; ++i) c[i] = GetArgInt32(args, first + i);
}

} // namespace

void F_DrawGetFont(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*) { SetReal(result, GetDrawFont()); }

void F_DrawSetFont(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 1);
    SetDrawFont(GetArgInt32(a.Get(), 0));
}

void F_DrawGetHAlign(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*) { SetReal(result, GetDrawHAlign()); }

void F_DrawSetHAlign(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 1);
    SetDrawHAlign(GetArgInt32(a.Get(), 0));
}

void F_DrawGetVAlign(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*) { SetReal(result, GetDrawVAlign()); }

void F_DrawSetVAlign(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 1);
    SetDrawVAlign(GetArgInt32(a.Get(), 0));
}

void F_StringWidth(RValue* result, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 1);
    ValueText text(GetArgString(a.Get(), 0));
    SetReal(result, StringWidth(text.Get(), -1, -1));
}

void F_StringHeight(RValue* result, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 1);
    ValueText text(GetArgString(a.Get(), 0));
    SetReal(result, StringHeight(text.Get(), -1, -1));
}

void F_StringWidthExt(RValue* result, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 3);
    RValue* args = a.Get();
    ValueText text(GetArgString(args, 0));
    SetReal(result, StringWidth(text.Get(), GetArgInt32(args, 1), GetArgInt32(args, 2)));
}

void F_StringHeightExt(RValue* result, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 3);
    RValue* args = a.Get();
    ValueText text(GetArgString(args, 0));
    SetReal(result, StringHeight(text.Get(), GetArgInt32(args, 1), GetArgInt32(args, 2)));
}

void F_DrawText(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 3);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    ValueText text(&args[2]);
    DrawText(text.Get(), -1, -1, x, y);
}

void F_DrawTextExt(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 5);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    const int32_t sep = GetArgInt32(args, 3), width = GetArgInt32(args, 4);
    ValueText text(&args[2]);
    DrawText(text.Get(), sep, width, x, y);
}

void F_DrawTextTransformed(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 6);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    const float xscale = GetArgFloat(args, 3), yscale = GetArgFloat(args, 4), angle = GetArgFloat(args, 5);
    ValueText text(&args[2]);
    DrawTextTransformed(text.Get(), -1, -1, x, y, xscale, yscale, angle);
}

void F_DrawTextExtTransformed(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 8);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    const int32_t sep = GetArgInt32(args, 3), width = GetArgInt32(args, 4);
    const float xscale = GetArgFloat(args, 5), yscale = GetArgFloat(args, 6), angle = GetArgFloat(args, 7);
    ValueText text(&args[2]);
    DrawTextTransformed(text.Get(), sep, width, x, y, xscale, yscale, angle);
}

void F_DrawTextColour(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 8);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    int32_t c[4];
    ArgColours(args, 3, c);
    const float alpha = GetArgFloat(args, 7);
    ValueText text(&args[2]);
    DrawTextColour(text.Get(), -1, -1, c[0], c[1], c[2], c[3], x, y, alpha);
}

void F_DrawTextTransformedColour(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 11);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    const float xscale = GetArgFloat(args, 3), yscale = GetArgFloat(args, 4), angle = GetArgFloat(args, 5);
    int32_t c[4];
    ArgColours(args, 6, c);
    const float alpha = GetArgFloat(args, 10);
    ValueText text(&args[2]);
    DrawTextTransformedColour(text.Get(), -1, -1, c[0], c[1], c[2], c[3], x, y, xscale, yscale, angle, alpha);
}

void F_DrawTextExtColour(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 10);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    const int32_t sep = GetArgInt32(args, 3), width = GetArgInt32(args, 4);
    int32_t c[4];
    ArgColours(args, 5, c);
    const float alpha = GetArgFloat(args, 9);
    ValueText text(&args[2]);
    DrawTextColour(text.Get(), sep, width, c[0], c[1], c[2], c[3], x, y, alpha);
}

void F_DrawTextExtTransformedColour(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 13);
    RValue* args = a.Get();
    const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
    const int32_t sep = GetArgInt32(args, 3), width = GetArgInt32(args, 4);
    const float xscale = GetArgFloat(args, 5), yscale = GetArgFloat(args, 6), angle = GetArgFloat(args, 7);
    int32_t c[4];
    ArgColours(args, 8, c);
    const float alpha = GetArgFloat(args, 12);
    ValueText text(&args[2]);
    DrawTextTransformedColour(text.Get(), sep, width, c[0], c[1], c[2], c[3], x, y, xscale, yscale, angle, alpha);
}
