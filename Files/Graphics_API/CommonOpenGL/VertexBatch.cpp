// The vertex batch: allocation with flushes on change, strip joining, growth, and the draw itself.
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/RenderState.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

VertexBatch g_Batch;
int64_t g_DrawArrayCalls = 0;
bool g_DeviceBufferObjects = true;
bool g_DeviceSoftwareRasterizer = false;

namespace {

constexpr int32_t kMaxBatchVertices = 16384;
constexpr int32_t kMaxBatchBytes = 0x90000;
// On a software rasterizer, lists of independent primitives go down in runs of at most this
// many vertices (whole points, lines and triangles): Mesa's vertex pipeline revisits every
// vertex of a draw each time its own vertex buffer fills, so one draw of thousands of
// vertices costs it quadratic time, and runs that fit that buffer keep it linear.
constexpr int32_t kListRunVertices = 600;
// There too, a draw of at least this many vertices is sent on at once (glFlush), so its
// threads render it while the next batch is being built rather than all at the swap.
constexpr int32_t kSendOnVertices = 3000;
static_assert(kListRunVertices % 6 == 0, "runs end on point, line and triangle boundaries");

GLenum ModeForKind(int32_t kind)
{
    switch (kind) {
    case PR_PointList: return GL_POINTS;
    case PR_LineList: return GL_LINES;
    case PR_LineStrip: return GL_LINE_STRIP;
    case PR_TriangleList: return GL_TRIANGLES;
    case PR_TriangleStrip: return GL_TRIANGLE_STRIP;
    case PR_TriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// glDrawArrays of the whole array; on a software rasterizer lists are split into runs of whole
// primitives.
void DrawArrays(GLenum mode, int32_t count)
{
    if (!g_DeviceSoftwareRasterizer) {
        glDrawArrays(mode, 0, count);
        return;
    }
    if (count > kListRunVertices && (mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS)) {
        for (int32_t first = 0; first < count; first += kListRunVertices)
            glDrawArrays(mode, first, std::min(kListRunVertices, count - first));
    } else {
        glDrawArrays(mode, 0, count);
    }
    if (count >= kSendOnVertices) glFlush();
}

void CopyVertex(int32_t to, int32_t from)
{
    const size_t stride = static_cast<size_t>(g_Batch.stride);
    std::memmove(g_Batch.memory + stride * static_cast<size_t>(to), g_Batch.memory + stride * static_cast<size_t>(from), stride);
}

// Fills the bridge vertices before an appended strip: degenerate triangles that keep the winding.
void CompleteStripJoin()
{
    const int32_t j = g_Batch.joinIndex;
    if (j <= 0) return;
    CopyVertex(j, j - 1);
    if ((j & 1) == 0) {
        CopyVertex(j + 1, j + 2);
    } else {
        CopyVertex(j + 1, j + 3);
        CopyVertex(j + 2, j + 3);
    }
    g_Batch.joinIndex = 0;
}

const void* At(const uint8_t* base, int32_t offset)
{
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset));
}

void Pointer(int32_t location, int32_t components, GLenum type, bool normalised, int32_t stride, const uint8_t* base,
             int32_t offset)
{
    if (location < 0) return;
    glVertexAttribPointer(static_cast<GLuint>(location), components, type, normalised ? GL_TRUE : GL_FALSE, stride,
                          At(base, offset));
}

void FormatPointer(int32_t location, const CVertexFormat* format, int32_t attribute, const uint8_t* base)
{
    const VertexFormatGLAttribute& g = format->m_glAttributes[attribute];
    Pointer(location, g.components, static_cast<GLenum>(g.glType), g.normalised, format->m_byteSize, base,
            format->m_attributes[attribute].offset);
}

// Attribute pointers of a script vertex format for the program about to draw.
void BindFormatAttributes(const GLProgram* program, const CVertexFormat* format, const uint8_t* base)
{
    if (!format->m_glAttributes) return;
    if (program->m_declaredCount <= 0) {
        int32_t chosen[5] = {-1, -1, -1, -1, -1};
        for (int32_t a = format->m_attributeCount - 1; a >= 0; --a) {
            const int32_t usage = format->m_attributes[a].usage;
            if (usage >= 1 && usage <= 4) chosen[usage] = a;
        }
        if (chosen[1] >= 0) FormatPointer(program->m_attrPosition, format, chosen[1], base);
        if (chosen[2] >= 0) FormatPointer(program->m_attrColour, format, chosen[2], base);
        if (chosen[3] >= 0) FormatPointer(program->m_attrNormal, format, chosen[3], base);
        if (chosen[4] >= 0) FormatPointer(program->m_attrTextureCoord, format, chosen[4], base);
        return;
    }
    if (program->m_declaredUsage) {
        for (int32_t i = 0; i < program->m_declaredCount; ++i) {
            if (program->m_declaredLocation[i] < 0) continue;
            for (int32_t a = 0; a < format->m_attributeCount; ++a) {
                if (format->m_attributes[a].usage == program->m_declaredUsage[i] &&
                    format->m_glAttributes[a].usageIndex == program->m_declaredUsageIndex[i]) {
                    FormatPointer(program->m_declaredLocation[i], format, a, base);
                    break;
                }
            }
        }
        return;
    }
    const int32_t n = program->m_declaredCount < format->m_attributeCount ? program->m_declaredCount : format->m_attributeCount;
    for (int32_t i = 0; i < n; ++i) FormatPointer(program->m_declaredLocation[i], format, i, base);
}

} // namespace

int32_t GetMaxBatchVertices() { return kMaxBatchVertices; }
int32_t GetMaxBatchBytes() { return kMaxBatchBytes; }

int32_t StrideForFormat(int32_t formatCode)
{
    if (formatCode & kVertexFormatIdBit) {
        const CVertexFormat* format = VertexFormat_Get(formatCode);
        if (!format || format->m_byteSize <= 0) {
            g_ProcessConsole.Output("Invalid vertex format: 0x%x\n", static_cast<unsigned>(formatCode));
            return 1;
        }
        return format->m_byteSize;
    }
    if (formatCode == 16 || formatCode == 24) return formatCode;
    return 36;
}

// Flushes first on any change of kind, texture or format, for line strips and fans, when the
// batch would be nearly full, or while a state or program change is pending; then appends.
void* AllocVertices(int32_t kind, GLTexture* texture, int32_t formatCode, int32_t count)
{
    VertexBatch& b = g_Batch;
    if (count < 0) count = 0;
    int32_t reserve = 0;
    if (kind != b.kind || texture != b.texture || formatCode != b.formatCode || kind == PR_LineStrip ||
        kind == PR_TriangleFan || b.count + count > b.capacityVertices - 3 || RenderState_AnyDirty() ||
        ShaderManager_SwitchPending()) {
        const int32_t held = b.count;
        FlushBatch();
        b.kind = kind;
        b.texture = texture;
        b.formatCode = formatCode;
        b.stride = StrideForFormat(formatCode);
        b.capacityVertices = b.capacity / b.stride;
        // Room for the next batch of the same size, with the three-vertex margin of the flush
        // test above: without the margin a batch that fills to capacity - 3 never grows and
        // stays cut into small draws.
        if (held + count > b.capacityVertices - 3 && held + count <= kMaxBatchVertices) reserve = held + 3;
    }
    if (b.kind == PR_TriangleStrip) {
        CompleteStripJoin();
        if (b.count > 0) {
            b.joinIndex = b.count;
            b.count += (b.count & 1) ? 3 : 2;
        }
    }
    const int64_t needed = (static_cast<int64_t>(b.count) + count + reserve) * b.stride;
    if (needed > b.capacity) {
        int64_t capacity = 1;
        while (capacity < needed) capacity <<= 1;
        b.memory = static_cast<uint8_t*>(MEM_REALLOC(b.memory, static_cast<size_t>(capacity)));
        b.capacity = static_cast<int32_t>(capacity);
        b.capacityVertices = b.capacity / b.stride;
    }
    void* at = b.memory + static_cast<size_t>(b.count) * static_cast<size_t>(b.stride);
    b.count += count;
    return at;
}

void ReturnUnusedVertices(int32_t n)
{
    g_Batch.count -= n;
    if (g_Batch.count < 0) g_Batch.count = 0;
}

void FlushBatch()
{
    VertexBatch& b = g_Batch;
    if (b.kind != -1) {
        if (b.kind == PR_TriangleStrip) CompleteStripJoin();
        SetTexture(g_BaseTextureStage, b.texture);
        if (b.count > 0) DrawVertexArray(b.kind, b.count, b.memory, b.formatCode);
        b.kind = -1;
        b.count = 0;
        b.joinIndex = 0;
        ++b.flushCounter;
    }
    RenderState_Flush();
    ShaderManager_ApplyPendingProgram();
}

void ResetBatch()
{
    g_Batch.kind = -1;
    g_Batch.count = 0;
    g_Batch.joinIndex = 0;
}

// Selects the program, points its attributes at the data, rebinds stale texture stages, draws
// and disables every attribute array again.
void DrawVertexArray(int32_t kind, int32_t count, const void* data, int32_t formatCode)
{
    const GLenum mode = ModeForKind(kind);
    GLProgram* program = SelectProgramForFormat(formatCode);
    if (!program) return;
    const auto* base = static_cast<const uint8_t*>(data);
    if (formatCode & kVertexFormatIdBit) {
        const CVertexFormat* format = VertexFormat_Get(formatCode);
        if (!format) {
            DisableEnabledAttributes();
            return;
        }
        BindFormatAttributes(program, format, base);
    } else if (formatCode == 16) {
        Pointer(program->m_attrPosition, 3, GL_FLOAT, false, 16, base, 0);
        Pointer(program->m_attrColour, 4, GL_UNSIGNED_BYTE, true, 16, base, 12);
    } else if (formatCode == 24) {
        Pointer(program->m_attrPosition, 3, GL_FLOAT, false, 24, base, 12);
        Pointer(program->m_attrColour, 4, GL_UNSIGNED_BYTE, true, 24, base, 8);
        Pointer(program->m_attrTextureCoord, 2, GL_FLOAT, false, 24, base, 0);
    } else {
        Pointer(program->m_attrPosition, 3, GL_FLOAT, false, 36, base, 0);
        Pointer(program->m_attrColour, 4, GL_UNSIGNED_BYTE, true, 36, base, 24);
        Pointer(program->m_attrTextureCoord, 2, GL_FLOAT, false, 36, base, 28);
        Pointer(program->m_attrNormal, 3, GL_FLOAT, false, 36, base, 12);
    }
    RebindDirtyTextureStages(program->m_samplerCount);
    DrawArrays(mode, count);
    ++g_DrawArrayCalls;
    DisableEnabledAttributes();
}

bool CanDrawBufferObject(int32_t) { return true; }

void DrawVertexBufferObject(int32_t kind, int32_t count, int32_t formatCode, GLTexture* texture, VertexBufferGL* buffer)
{
    if (count <= 0 || !buffer || !buffer->HasGLBuffer()) return;
    FlushBatch();
    SetTexture(g_BaseTextureStage, texture);
    glBindBuffer(GL_ARRAY_BUFFER, *buffer->m_bufferName);
    DrawVertexArray(kind, count, nullptr, formatCode);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Records the layout and, with buffer objects available, makes a fresh buffer object.
bool VertexBufferGL::CreateGLBuffer(int32_t formatCode, int32_t vertexCount, int32_t usageFlags)
{
    m_formatCode = formatCode;
    m_stride = StrideForFormat(formatCode);
    m_vertexCount = vertexCount;
    m_usage = usageFlags;
    if (!g_DeviceBufferObjects) return false;
    if (m_bufferName) glDeleteBuffers(1, m_bufferName);
    else m_bufferName = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(sizeof(uint32_t)));
    glGenBuffers(1, m_bufferName);
    return true;
}

void VertexBufferGL::UploadGLBuffer(const uint8_t* bytes, int32_t size)
{
    if (!m_bufferName) return;
    glBindBuffer(GL_ARRAY_BUFFER, *m_bufferName);
    glBufferData(GL_ARRAY_BUFFER, size, bytes, (m_usage & 2) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void VertexBufferGL::FreeGLBuffer()
{
    if (!m_bufferName) return;
    glDeleteBuffers(1, m_bufferName);
    MEM_FREE(m_bufferName);
    m_bufferName = nullptr;
}
