// The single client-memory vertex batch and the one point where vertex data meets GL.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_VERTEXBATCH_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_VERTEXBATCH_H

#include <cstdint>

class GLTexture;

// Primitive kinds (script constants); any other value draws triangles.
enum PrimitiveKind : int32_t {
    PR_PointList = 1,
    PR_LineList = 2,
    PR_LineStrip = 3,
    PR_TriangleList = 4,
    PR_TriangleStrip = 5,
    PR_TriangleFan = 6,
};

// The built-in vertex layouts, by format code 16, 24 and 36.
struct BatchVertexColour {
    float x, y, z;
    uint32_t colour;
};
struct BatchVertex2D {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct BatchVertexNormal {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(BatchVertexColour) == 16 && sizeof(BatchVertex2D) == 24 && sizeof(BatchVertexNormal) == 36);

// A colour word: bytes R, G, B, A in memory.
constexpr uint32_t VertexColourWord(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}

struct VertexBatch {
    int32_t kind = -1;
    GLTexture* texture = nullptr;
    int32_t formatCode = 0;
    int32_t stride = 0;
    int32_t count = 0;
    int32_t joinIndex = 0;
    uint8_t* memory = nullptr;
    int32_t capacity = 0;
    int32_t capacityVertices = 0;
    // +1 per flush that found the batch kind set; zeroed at the start of each frame.
    int32_t flushCounter = 0;
};
extern VertexBatch g_Batch;
// glDrawArrays calls made by DrawVertexArray (statistics).
extern int64_t g_DrawArrayCalls;

// Room for count vertices at the end of the batch, valid until the next batch operation.
void* AllocVertices(int32_t kind, GLTexture* texture, int32_t formatCode, int32_t count);
void ReturnUnusedVertices(int32_t n);
// Draws what the batch holds, empties it, then applies pending render states and program switch.
void FlushBatch();
// Empties the batch without drawing.
void ResetBatch();
int32_t GetMaxBatchVertices();
int32_t GetMaxBatchBytes();
// Stride of a format code; prints "Invalid vertex format" and answers 1 for an unknown id.
int32_t StrideForFormat(int32_t formatCode);
// Draws count vertices from client memory, or from the bound GL_ARRAY_BUFFER with null data.
void DrawVertexArray(int32_t kind, int32_t count, const void* data, int32_t formatCode);

// The GL side of a frozen vertex buffer.
class VertexBufferGL {
public:
    ~VertexBufferGL() { FreeGLBuffer(); }
    bool CreateGLBuffer(int32_t formatCode, int32_t vertexCount, int32_t usageFlags);
    void UploadGLBuffer(const uint8_t* bytes, int32_t size);
    bool HasGLBuffer() const { return m_bufferName != nullptr; }
    void FreeGLBuffer();

    int32_t m_usage = 0;
    uint32_t* m_bufferName = nullptr;
    int32_t m_formatCode = 0;
    int32_t m_stride = 0;
    int32_t m_vertexCount = 0;
};
void DrawVertexBufferObject(int32_t kind, int32_t count, int32_t formatCode, GLTexture* texture, VertexBufferGL* buffer);
bool CanDrawBufferObject(int32_t kind);
// Buffer objects are available on the device (set by the capability probe).
extern bool g_DeviceBufferObjects;
// The GL renders on the CPU (Mesa's software rasterizers): large draws go down in runs and are
// sent on at once (see DrawVertexArray).
extern bool g_DeviceSoftwareRasterizer;

#endif
