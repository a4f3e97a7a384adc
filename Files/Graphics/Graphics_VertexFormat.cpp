// Script vertex formats: construction, the format table, byte swapping, and the colour conversions.
#include "Files/Graphics/Graphics_VertexFormat.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/HashMap.h"
#include "Platform/MemoryManager.h"

#include <GL/gl.h>

#include <cmath>

namespace {

CHashMap<int32_t, CVertexFormat*, CIntKeyTraits> s_formats;
CVertexFormat* s_cached = nullptr;
int32_t s_cachedId = 0;
bool s_cacheValid = false;
CVertexFormat* s_building = nullptr;
uint32_t s_nextElementBit = 0;
int32_t s_idCounter = 0;

struct TypeInfo {
    int32_t bytes;
    int32_t glType;
    int32_t components;
    bool normalised;
};

const TypeInfo kTypes[7] = {
    {0, GL_FLOAT, 4, false},        {4, GL_FLOAT, 1, false}, {8, GL_FLOAT, 2, false},
    {12, GL_FLOAT, 3, false},       {16, GL_FLOAT, 4, false}, {4, GL_UNSIGNED_BYTE, 4, true},
    {4, GL_UNSIGNED_BYTE, 4, false},
};

// Appends an attribute to the format under construction for a fixed add built-in.
void AddFixed(const char* name, int32_t type, int32_t usage)
{
    if (!s_building) {
        ReportFatalError("%s(): haven't started a new format.", name);
        return;
    }
    if (s_nextElementBit == 0) {
        ReportFatalError("%s(): Too many elements", name);
        return;
    }
    s_building->AddAttribute(type, usage, static_cast<int32_t>(s_nextElementBit));
    s_nextElementBit <<= 1;
}

} // namespace

int32_t VertexAttributeTypeSize(int32_t type) { return (type >= 1 && type <= 6) ? kTypes[type].bytes : 0; }

CVertexFormat::~CVertexFormat()
{
    FreeGLAttributes();
    MEM_FREE(m_attributes);
}

void CVertexFormat::AddAttribute(int32_t type, int32_t usage, int32_t elementBit)
{
    m_attributes = static_cast<VertexFormatAttribute*>(
        MEM_REALLOC(m_attributes, sizeof(VertexFormatAttribute) * static_cast<size_t>(m_attributeCount + 1)));
    VertexFormatAttribute& a = m_attributes[m_attributeCount++];
    a.offset = m_byteSize;
    a.type = type;
    a.usage = usage;
    a.elementBit = elementBit;
    m_byteSize += VertexAttributeTypeSize(type);
    m_elementMask |= elementBit;
    if (usage >= 0 && usage < 32) m_usageMask |= 1 << usage;
}

// Per attribute the GL type, components and normalised flag of its type, and its usage index
// (the number of earlier attributes of the same usage).
void CVertexFormat::BuildGLAttributes()
{
    FreeGLAttributes();
    if (m_attributeCount == 0) return;
    m_glAttributes = static_cast<VertexFormatGLAttribute*>(
        MEM_ALLOC_CLEAR(sizeof(VertexFormatGLAttribute) * static_cast<size_t>(m_attributeCount)));
    for (int32_t i = 0; i < m_attributeCount; ++i) {
        const int32_t type = m_attributes[i].type;
        const TypeInfo& t = (type >= 1 && type <= 6) ? kTypes[type] : kTypes[0];
        VertexFormatGLAttribute& g = m_glAttributes[i];
        g.glType = t.glType;
        g.components = t.components;
        g.normalised = t.normalised;
        g.usageIndex = 0;
        for (int32_t j = 0; j < i; ++j)
            if (m_attributes[j].usage == m_attributes[i].usage) ++g.usageIndex;
    }
}

void CVertexFormat::FreeGLAttributes()
{
    MEM_FREE(m_glAttributes);
    m_glAttributes = nullptr;
}

void CVertexFormat::ByteSwap(uint8_t* data, int32_t count, int32_t start, int32_t size, bool wrapping) const
{
    if (!data || m_byteSize <= 0 || count <= 0) return;
    if (size < 0 && wrapping) return;
    const int32_t stride = m_byteSize;
    bool modulo = false;
    if (size >= 0) {
        if (!wrapping) {
            if (static_cast<int64_t>(start) + static_cast<int64_t>(count) * stride > size)
                count = start >= size ? 0 : (size - start) / stride;
        } else {
            if (size == 0) return;
            if (count > size / stride) count = size / stride;
            if (static_cast<int64_t>(start) + static_cast<int64_t>(count) * stride > size) {
                modulo = true;
                start %= size;
            }
        }
    }
    if (start < 0 && !modulo) return;
    for (int32_t v = 0; v < count; ++v) {
        const int64_t base = static_cast<int64_t>(start) + static_cast<int64_t>(v) * stride;
        for (int32_t a = 0; a < m_attributeCount; ++a) {
            const int32_t type = m_attributes[a].type;
            int32_t components;
            if (type >= VAT_Float && type <= VAT_Float4) components = type;
            else if (type == VAT_Colour || type == VAT_UByte4) components = 1;
            else continue;
            for (int32_t c = 0; c < components; ++c) {
                const int64_t at = base + m_attributes[a].offset + c * 4;
                int64_t p[4];
                for (int k = 0; k < 4; ++k) p[k] = modulo ? (at + k) % size : at + k;
                uint8_t b0 = data[p[0]], b1 = data[p[1]];
                data[p[0]] = data[p[3]];
                data[p[1]] = data[p[2]];
                data[p[2]] = b1;
                data[p[3]] = b0;
            }
        }
    }
}

// The cached format when its id matches, else a table lookup that becomes the cached one.
CVertexFormat* VertexFormat_Get(int32_t id)
{
    if (s_cacheValid && s_cachedId == id) return s_cached;
    auto* slot = s_formats.Find(id);
    s_cached = slot ? slot->value : nullptr;
    s_cachedId = id;
    s_cacheValid = true;
    return s_cached;
}

void VertexFormat_Delete(CVertexFormat* format)
{
    if (!format) return;
    if (s_cacheValid && s_cachedId == format->m_id) s_cacheValid = false, s_cached = nullptr;
    MEM_FREE(format->m_attributes);
    format->m_attributes = nullptr;
    s_formats.Delete(format->m_id);
    delete format;
}

void VertexFormat_FreeAll()
{
    FlushBatch();
    s_formats.ForEach([](int32_t, CVertexFormat* format) {
        format->FreeGLAttributes();
        delete format;
    });
    s_formats.Clear();
    s_cacheValid = false;
    s_cached = nullptr;
}

CVertexFormat* VertexFormat_Building() { return s_building; }

void F_VertexFormatBegin(RValue* result, QPObjectBase*, QPObjectBase*, int argc, RValue*)
{
    if (argc != 0) {
        ReportFatalError("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (s_building) {
        ReportFatalError("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    s_building = new CVertexFormat();
    s_nextElementBit = 1;
    *result = MakeReal(-1);
}

void F_VertexFormatAddPosition(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    AddFixed("vertex_format_add_position", VAT_Float2, VU_Position);
}

void F_VertexFormatAddPosition3D(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    AddFixed("vertex_format_add_position_3d", VAT_Float3, VU_Position);
}

void F_VertexFormatAddNormal(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    AddFixed("vertex_format_add_normal", VAT_Float3, VU_Normal);
}

void F_VertexFormatAddColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    AddFixed("vertex_format_add_colour", VAT_Colour, VU_Colour);
}

void F_VertexFormatAddTexcoord(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    AddFixed("vertex_format_add_textcoord", VAT_Float2, VU_TextureCoord);
}

// Checks the type, then the usage; usages 5 and 6 are stored as texture coordinates.
void F_VertexFormatAddCustom(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    const int32_t type = GetArgInt32(args, 0);
    int32_t usage = GetArgInt32(args, 1);
    if (type < 1 || type > 6) {
        ReportFatalError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        ReportFatalError("vertex_format_add_custom(): illegal usage");
        return;
    }
    if (!s_building) return;
    if (usage == 5 || usage == 6) usage = VU_TextureCoord;
    s_building->AddAttribute(type, usage, static_cast<int32_t>(s_nextElementBit));
    s_nextElementBit <<= 1;
}

// Gives the format its id, enters it into the table and builds its GL attribute table.
void F_VertexFormatEnd(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    if (!s_building) {
        ReportFatalError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    CVertexFormat* format = s_building;
    s_building = nullptr;
    format->m_id = s_idCounter++ | kVertexFormatIdBit;
    s_formats.Insert(format->m_id, format);
    if (s_cacheValid && s_cachedId == format->m_id) s_cacheValid = false;
    format->BuildGLAttributes();
    *result = MakeReal(format->m_id);
}

void F_VertexFormatDelete(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    const int32_t id = GetArgInt32(args, 0);
    FlushBatch();
    VertexFormat_Delete(VertexFormat_Get(id));
}

void InitVertexFormatFunctions()
{
    RegisterBuiltinFunction("vertex_format_begin", F_VertexFormatBegin, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_position", F_VertexFormatAddPosition, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_normal", F_VertexFormatAddNormal, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_colour", F_VertexFormatAddColour, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_color", F_VertexFormatAddColour, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0, 0);
    RegisterBuiltinFunction("vertex_format_add_custom", F_VertexFormatAddCustom, 2, 0);
    RegisterBuiltinFunction("vertex_format_end", F_VertexFormatEnd, 0, 0);
    RegisterBuiltinFunction("vertex_format_delete", F_VertexFormatDelete, 1, 0);
}

// Hue, saturation and value, each 0..255, of three channel bytes.
void RGBToHSV(uint8_t red, uint8_t green, uint8_t blue, float* hue, float* saturation, float* value)
{
    const float r = red / 255.0f, g = green / 255.0f, b = blue / 255.0f;
    const float mx = std::fmax(r, std::fmax(g, b));
    const float mn = std::fmin(r, std::fmin(g, b));
    const float delta = mx - mn;
    float h = 0, s = 0;
    if (mx != 0) {
        s = delta / mx;
        if (s != 0) {
            if (mx == r) h = (g - b) * 60.0f / delta;
            else if (mx == g) h = (b - r) * 60.0f / delta + 120.0f;
            else h = (r - g) * 60.0f / delta + 240.0f;
            if (h < 0) h += 360.0f;
        }
    }
    auto limit = [](float x) { return x < 0 ? 0.0f : (x > 255.0f ? 255.0f : x); };
    *hue = limit(h * 255.0f / 360.0f);
    *saturation = limit(s * 255.0f);
    *value = limit(mx * 255.0f);
}

// Channels 0..255 of hue, saturation and value given as 0..255.
void HSVToRGB(float hue, float saturation, float value, int32_t* red, int32_t* green, int32_t* blue)
{
    const float s = saturation / 255.0f, v = value / 255.0f;
    float r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        float h = hue * 360.0f / 255.0f;
        h = (h == 360.0f) ? 0.0f : h / 60.0f;
        const int i = static_cast<int>(h);
        const float f = h - static_cast<float>(i);
        const float p = (1 - s) * v, q = (1 - s * f) * v, t = (1 - s * (1 - f)) * v;
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    auto channel = [](float x) {
        const int c = static_cast<int>(x * 255.0f + 0.5f);
        return c > 254 ? 255 : (c < 0 ? 0 : c);
    };
    *red = channel(r);
    *green = channel(g);
    *blue = channel(b);
}

void ColourToHSV(uint32_t colour, float* hue, float* saturation, float* value)
{
    RGBToHSV(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, hue, saturation, value);
}

uint32_t HSVToColour(float hue, float saturation, float value)
{
    int32_t r, g, b;
    HSVToRGB(hue, saturation, value, &r, &g, &b);
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// Per channel channel2 × t + channel1 × (1 − t), rounded to nearest; the alpha byte is 0.
uint32_t MergeColour(uint32_t colour1, uint32_t colour2, double amount)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c1 = (colour1 >> shift) & 0xFF, c2 = (colour2 >> shift) & 0xFF;
        const long long c = std::llrint(c2 * amount + c1 * (1.0 - amount));
        out |= (static_cast<uint32_t>(c) & 0xFF) << shift;
    }
    return out;
}

void ClampRGB255(float* red, float* green, float* blue)
{
    auto clamp = [](float* x) { *x = *x < 0 ? 0.0f : (*x > 255.0f ? 255.0f : *x); };
    clamp(red);
    clamp(green);
    clamp(blue);
}

uint32_t PackColour(int32_t blue, int32_t green, int32_t red)
{
    return (static_cast<uint32_t>(red) & 0xFF) | (static_cast<uint32_t>(green) & 0xFF) << 8 | static_cast<uint32_t>(blue) << 16;
}

uint32_t ColourFromBGRBytes(const uint8_t* bgr)
{
    return static_cast<uint32_t>(bgr[2]) | static_cast<uint32_t>(bgr[1]) << 8 | static_cast<uint32_t>(bgr[0]) << 16;
}
