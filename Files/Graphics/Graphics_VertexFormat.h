// Script vertex formats (the format table and its built-ins) and the colour conversions of the runner.
#ifndef RUNNER_GRAPHICS_GRAPHICS_VERTEXFORMAT_H
#define RUNNER_GRAPHICS_GRAPHICS_VERTEXFORMAT_H

#include "Files/Code/RValue.h"

#include <cstdint>

class QPObjectBase;

// Bit that marks a format code as a vertex format id.
constexpr int32_t kVertexFormatIdBit = 0x1000000;

// Attribute types and usages.
enum VertexAttributeType { VAT_Float = 1, VAT_Float2, VAT_Float3, VAT_Float4, VAT_Colour, VAT_UByte4 };
enum VertexUsage { VU_Position = 1, VU_Colour = 2, VU_Normal = 3, VU_TextureCoord = 4 };

struct VertexFormatAttribute {
    int32_t offset;
    int32_t type;
    int32_t usage;
    int32_t elementBit;
};

// How GL reads an attribute.
struct VertexFormatGLAttribute {
    int32_t glType;
    int32_t components;
    bool normalised;
    int32_t usageIndex;
};

// A finished (or building) script vertex layout.
class CVertexFormat {
public:
    CVertexFormat() = default;
    ~CVertexFormat();
    CVertexFormat(const CVertexFormat&) = delete;
    CVertexFormat& operator=(const CVertexFormat&) = delete;

    void AddAttribute(int32_t type, int32_t usage, int32_t elementBit);
    void BuildGLAttributes();
    void FreeGLAttributes();
    // Reverses the byte order of every 4-byte component of n vertices from start.
    void ByteSwap(uint8_t* data, int32_t count, int32_t start, int32_t size, bool wrapping) const;

    int32_t m_id = 0;
    int32_t m_attributeCount = 0;
    VertexFormatAttribute* m_attributes = nullptr;
    VertexFormatGLAttribute* m_glAttributes = nullptr;
    int32_t m_elementMask = 0;
    int32_t m_byteSize = 0;
    int32_t m_usageMask = 0;
};

// Byte size of an attribute type (0 for an unknown one).
int32_t VertexAttributeTypeSize(int32_t type);

CVertexFormat* VertexFormat_Get(int32_t id);
void VertexFormat_Delete(CVertexFormat* format);
void VertexFormat_FreeAll();
// The format under construction, or null.
CVertexFormat* VertexFormat_Building();

// Built-ins.
void F_VertexFormatBegin(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatAddPosition(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatAddPosition3D(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatAddNormal(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatAddColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatAddTexcoord(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatAddCustom(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatEnd(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_VertexFormatDelete(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
// Registers the vertex-format built-ins.
void InitVertexFormatFunctions();

// Colour conversions; colour words are r | g << 8 | b << 16.
void RGBToHSV(uint8_t red, uint8_t green, uint8_t blue, float* hue, float* saturation, float* value);
void HSVToRGB(float hue, float saturation, float value, int32_t* red, int32_t* green, int32_t* blue);
void ColourToHSV(uint32_t colour, float* hue, float* saturation, float* value);
uint32_t HSVToColour(float hue, float saturation, float value);
uint32_t MergeColour(uint32_t colour1, uint32_t colour2, double amount);
void ClampRGB255(float* red, float* green, float* blue);
uint32_t PackColour(int32_t blue, int32_t green, int32_t red);
uint32_t ColourFromBGRBytes(const uint8_t* bgr);

#endif
