// Layer drawing: layers deepest first with their draw depth, shader and scripts, and the
// background, instance, legacy-tile, sprite, tilemap and tile elements (particle systems and
// sequences through their subsystems' hooks).
#include "Files/Room/Room_LayerDraw.h"

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapFunctions.h"
#include "Files/Run/Run_Header.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>
#include <climits>
#include <cmath>

ForcedDrawDepthState ForcedDrawDepth;

CInstance* DrawingInstance = nullptr;
LayerDrawHooks g_LayerDrawHooks {};

namespace {

// How many elements ahead of the one drawn the layer walk asks for instance data.
constexpr int32_t kInstancePrefetchDistance = 8;

// Visible, neither destroyed nor deactivated, not drawn by a sequence track.
constexpr uint32_t kDrawTestMask = INSTANCE_FLAG_SEQUENCE_TRACK | INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DESTROYED |
                                   INSTANCE_FLAG_DEACTIVATED;

// A whole-target quad in clip space of one colour, under identity matrices and no culling.
void FillTarget(uint32_t colour)
{
    Matrix4 world, view, projection, identity;
    GetMatrix(MATRIX_WORLD, &world);
    GetMatrix(MATRIX_VIEW, &view);
    GetMatrix(MATRIX_PROJECTION, &projection);
    Matrix_Identity(&identity);
    SetMatrices(&identity, &identity, &identity);
    RenderState_Push();
    RenderState_Set(RS_CullMode, 0);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    GLTexture* white = g_WhitePixelTexture >= 0 ? Texture_GetGL(g_WhitePixelTexture) : nullptr;
    if (Shader_Current() && white) {
        const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleStrip, white, 24, 4));
        for (int i = 0; i < 4; ++i) v[i] = {uv[i][0], uv[i][1], colour, corners[i][0], corners[i][1], 1};
    } else {
        auto* v = static_cast<BatchVertexColour*>(AllocVertices(PR_TriangleStrip, nullptr, 16, 4));
        for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 1, colour};
    }
    FlushBatch();
    SetMatrices(&world, &view, &projection);
    RenderState_Pop();
}

// CSprite::DrawPart of one tile at its position shifted by the layer offset, when it meets the cull.
void DrawOneTile(const IntRect& cull, const CLayer* layer, int32_t sprite, int32_t left, int32_t top, int32_t width,
                 int32_t height, float x, float y, float xscale, float yscale, int32_t blend, float alpha)
{
    const CSprite* s = Sprite_Get(sprite);
    if (!s) return;
    x += layer->m_xOffset;
    y += layer->m_yOffset;
    if (!MeetsCull(cull, x, y, static_cast<float>(width) * xscale, static_cast<float>(height) * yscale)) return;
    s->DrawPart(0, blend, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                static_cast<float>(height), x, y, xscale, yscale, alpha);
}

} // namespace

bool MeetsCull(const IntRect& cull, float x, float y, float w, float h)
{
    const float x0 = std::min(x, x + w), x1 = std::max(x, x + w);
    const float y0 = std::min(y, y + h), y1 = std::max(y, y + h);
    return x0 <= static_cast<float>(cull.right) && y0 <= static_cast<float>(cull.bottom) &&
           x1 >= static_cast<float>(cull.left) && y1 >= static_cast<float>(cull.top);
}

// ---------------------------------------------------------------------------
// Layer set-up around its contents

void SetLayerDrawDepth(const CLayer* layer)
{
    if (ForcedDrawDepth.forced) g_DrawDepth = ForcedDrawDepth.depth;
    else SetDrawDepth(static_cast<float>(layer->m_depth));
}

bool SelectLayerShader(const CLayer* layer)
{
    if (layer->m_shader == -1) return false;
    if (g_LayerDrawHooks.shaderSet) g_LayerDrawHooks.shaderSet(layer->m_shader);
    return true;
}

void ResetLayerShader()
{
    if (g_LayerDrawHooks.shaderReset) g_LayerDrawHooks.shaderReset();
}

// A method runs on the camera manager's script instance; a script index on the global object
// with the object runtime, else on the layer script instance, which carries the layer for the
// call. The event context and the instance's layer are restored afterwards, also on an error.
void RunLayerScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype)
{
    if (!script) return;
    const uint32_t kind = script->Kind();
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET || kind == VALUE_NULL) return;
    RValue callable = *script;   // the stored value stays alive through the layer's proxy
    RValue result = MakeUndefined();
    struct Restore {
        EventContextState context;
        CInstance* instance = nullptr;
        uint32_t flags = 0;
        RValue* result;
        ~Restore()
        {
            EventContext = context;
            if (instance) {
                instance->m_instanceFlags = (instance->m_instanceFlags & ~INSTANCE_FLAG_ON_LAYER) | flags;
                instance->m_layerId = -1;
            }
            FreeAndUndefine(result);
        }
    } restore {EventContext, nullptr, 0, &result};
    EventContext = {layerId, type, subtype};
    if (kind == VALUE_OBJECT) {
        CInstance* self = g_CameraManager.GetScriptInstance();
        JS_CallValue(&result, self, self, &callable, 0, nullptr);
        return;
    }
    const int32_t index = ValueToInt32(&callable);
    if (index == -1) return;
    if (g_GameHeader.optionFlags & HEADER_FLAG_OBJECT_RUNTIME) {
        if (g_GlobalObject) Script_Execute(index, g_GlobalObject, g_GlobalObject, 0, &result, nullptr);
        return;
    }
    EnsureLayerScriptInstance();
    CInstance* self = LayerScriptInstance;
    restore.instance = self;
    restore.flags = self->m_instanceFlags & INSTANCE_FLAG_ON_LAYER;
    self->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    self->m_layerId = layerId;
    Script_Execute(index, self, self, 0, &result, nullptr);
}

// ---------------------------------------------------------------------------
// Elements

void DrawInstanceDefault(CInstance* instance)
{
    CObjectDef* object = Object_Get(instance->m_objectIndex);
    if (!object) return;
    if (ObjectEvent* draw = object->FindEvent(EVENT_DRAW, 0)) {
        CInstance* saved = DrawingInstance;
        DrawingInstance = instance;
        struct Restore {
            CInstance* saved;
            ~Restore() { DrawingInstance = saved; }
        } restore {saved};
        PerformFoundInstanceEvent(instance, object, draw, EVENT_DRAW, 0);
        return;
    }
    const CSprite* sprite = Sprite_Get(instance->m_spriteIndex);
    if (!sprite) return;
    if (instance->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED) sprite->DrawInstanceSimple(instance);
    else sprite->DrawInstance(instance);
}

void DrawInstanceElement(CLayerElement* element)
{
    CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
    if (!instance) return;
    if ((instance->m_instanceFlags & kDrawTestMask) != INSTANCE_FLAG_VISIBLE) return;
    DrawInstanceDefault(instance);
}

// A sprite tiled from the layer offset with its origin ignored, or, without a sprite, the
// whole target filled with the blend colour at the element's alpha.
void DrawBackgroundElement(const IntRect& cull, CLayer* layer, CLayerElement* element)
{
    const CLayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(element)->m_background;
    if (!b || !b->visible) return;
    CSprite* sprite = Sprite_Get(b->spriteIndex);
    if (!sprite) {
        const int32_t a = std::clamp(static_cast<int32_t>(b->alpha * 255.0f), 0, 255);
        FillTarget((static_cast<uint32_t>(a) << 24) | (b->blend & 0xFFFFFFu));
        return;
    }
    float xscale = b->xscale, yscale = b->yscale;
    if (b->stretch && CurrentRoom) {
        xscale = static_cast<float>(CurrentRoom->m_width) / static_cast<float>(sprite->m_width);
        yscale = static_cast<float>(CurrentRoom->m_height) / static_cast<float>(sprite->m_height);
    }
    const int32_t ox = sprite->m_originX, oy = sprite->m_originY;
    sprite->m_originX = sprite->m_originY = 0;
    sprite->DrawTiled(static_cast<int32_t>(std::trunc(b->imageIndex)), b->htiled, b->vtiled, layer->m_xOffset,
                      layer->m_yOffset, xscale, yscale, static_cast<float>(cull.left), static_cast<float>(cull.top),
                      static_cast<float>(cull.right - cull.left), static_cast<float>(cull.bottom - cull.top),
                      static_cast<int32_t>(b->blend), b->alpha);
    sprite->m_originX = ox;
    sprite->m_originY = oy;
}

void DrawLegacyTilesElement(const IntRect& cull, CLayer* layer, CLayerElement* element)
{
    auto* e = static_cast<CLayerLegacyTilesElement*>(element);
    for (CLayerTileBlock* block = e->m_blocks.first; block; block = block->m_next) {
        const int32_t used = std::min(block->used, LAYER_TILE_BLOCK_SIZE);
        for (int32_t i = 0; i < used; ++i) {
            const LayerDrawTile& t = block->tiles[i];
            if (!t.inUse) continue;
            DrawOneTile(cull, layer, t.background, t.left, t.top, t.width, t.height, t.x, t.y, t.xscale, t.yscale,
                        t.blend, t.alpha);
        }
    }
}

void DrawTileElement(const IntRect& cull, CLayer* layer, CLayerElement* element)
{
    const auto* t = static_cast<CLayerTileElement*>(element);
    if (!t->m_visible) return;
    DrawOneTile(cull, layer, t->m_spriteIndex, t->m_left, t->m_top, t->m_width, t->m_height, t->m_x, t->m_y,
                t->m_xscale, t->m_yscale, static_cast<int32_t>(t->m_blend), t->m_alpha);
}

// ---------------------------------------------------------------------------
// Tilemaps

namespace {

// trunc(v) as an int64; a value too large for tile arithmetic (or NaN) answers `outside`.
int64_t TruncOr(double v, int64_t outside)
{
    const double t = std::trunc(v);
    return t >= -1e12 && t <= 1e12 ? static_cast<int64_t>(t) : outside;
}

// The image tile a masked word shows in an animation frame: the tileset's table entry
// t x frames per tile + frame; 0 (nothing) for an empty word or an entry outside the table.
uint32_t ImageTile(const CBackground* tileset, uint32_t word, int64_t frame)
{
    const uint32_t t = word & TILE_INDEX_MASK;
    if (t == 0) return 0;
    const int64_t entries = static_cast<int64_t>(tileset->m_tileCount) * tileset->m_framesPerTile;
    const int64_t at = static_cast<int64_t>(t) * tileset->m_framesPerTile + frame;
    return at >= 0 && at < entries ? tileset->m_tileIds[at] : 0;
}

// One tile as two triangles with the mirror, flip and rotate corners of its texture rectangle.
void WriteTileVertices(BatchVertex2D* v, const TilesetTexture& tex, uint32_t columns, uint32_t word, uint32_t image,
                       float x0, float y0, float x1, float y1, float z)
{
    const float ua = static_cast<float>(image % columns) * tex.uStep + tex.uBorder;
    const float va = static_cast<float>(image / columns) * tex.vStep + tex.vBorder;
    const float ub = ua + tex.uTile, vb = va + tex.vTile;
    const float uL = (word & TILE_MIRROR) ? ub : ua, uR = (word & TILE_MIRROR) ? ua : ub;
    const float vT = (word & TILE_FLIP) ? vb : va, vB = (word & TILE_FLIP) ? va : vb;
    struct UV {
        float u, v;
    };
    UV tl {uL, vT}, tr {uR, vT}, bl {uL, vB}, br {uR, vB};
    if (word & TILE_ROTATE) {
        tl = {uL, vB};
        tr = {uL, vT};
        bl = {uR, vB};
        br = {uR, vT};
    }
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    v[0] = {tl.u, tl.v, kWhite, x0, y0, z};
    v[1] = {tr.u, tr.v, kWhite, x1, y0, z};
    v[2] = {bl.u, bl.v, kWhite, x0, y1, z};
    v[3] = {bl.u, bl.v, kWhite, x0, y1, z};
    v[4] = {tr.u, tr.v, kWhite, x1, y0, z};
    v[5] = {br.u, br.v, kWhite, x1, y1, z};
}

// Visible cells only, straight into the batch in blocks of at most GetMaxBatchVertices / 6
// tiles; vertices reserved for cells that turn out empty are given back at the end.
void DrawTilemapFast(const IntRect& cull, const CLayerTilemapElement* map, const CBackground* tileset,
                     const TilesetTexture& tex, float ox, float oy, float z, uint32_t mask, int64_t frame)
{
    const int64_t tw = tileset->m_tileWidth, th = tileset->m_tileHeight;
    const int64_t ix = TruncOr(ox, INT32_MAX), iy = TruncOr(oy, INT32_MAX);
    const int64_t firstCol = std::max<int64_t>(0, (cull.left - ix) / tw);
    const int64_t endCol = std::min<int64_t>(map->m_width, (tw - ix + cull.right) / tw);
    const int64_t firstRow = std::max<int64_t>(0, (cull.top - iy) / th);
    const int64_t endRow = std::min<int64_t>(map->m_height, (th - iy + cull.bottom) / th);
    if (firstRow >= endRow || firstCol >= endCol) return;
    const uint32_t columns = static_cast<uint32_t>(tileset->m_tileColumns);
    const int64_t blockTiles = std::max(GetMaxBatchVertices() / 6, 1);
    int64_t toVisit = (endRow - firstRow) * (endCol - firstCol);
    BatchVertex2D* v = nullptr;
    int64_t free = 0;
    for (int64_t r = firstRow; r < endRow; ++r) {
        const uint32_t* row = map->m_cells + r * map->m_width;
        const float y0 = static_cast<float>(r * th) + oy, y1 = y0 + static_cast<float>(th);
        for (int64_t c = firstCol; c < endCol; ++c) {
            if (free == 0) {
                free = std::min(blockTiles, toVisit);
                v = static_cast<BatchVertex2D*>(
                    AllocVertices(PR_TriangleList, tex.texture, 24, static_cast<int32_t>(free * 6)));
            }
            --toVisit;
            const uint32_t word = row[c] & mask;
            const uint32_t image = ImageTile(tileset, word, frame);
            if (image == 0) continue;
            const float x0 = static_cast<float>(c * tw) + ox;
            WriteTileVertices(v, tex, columns, word, image, x0, y0, x0 + static_cast<float>(tw), y1, z);
            v += 6;
            --free;
        }
    }
    if (free > 0) ReturnUnusedVertices(static_cast<int32_t>(free * 6));
}

// Every cell (no culling), each drawn cell one CBackground::DrawGeneral of its source
// rectangle on the trimmed page, scaled back by the page ratio, mirrored and flipped by
// negative scales and rotated by -90 degrees, shifted so it still covers its own cell.
void DrawTilemapSlow(const CLayerTilemapElement* map, const CBackground* tileset, const TilesetTexture& tex, float ox,
                     float oy, uint32_t mask, int64_t frame)
{
    const float tw = static_cast<float>(tileset->m_tileWidth), th = static_cast<float>(tileset->m_tileHeight);
    const float bx = static_cast<float>(tileset->m_borderX), by = static_cast<float>(tileset->m_borderY);
    const uint32_t columns = static_cast<uint32_t>(tileset->m_tileColumns);
    const float xr = tex.xRatio, yr = tex.yRatio;
    for (int64_t r = 0; r < map->m_height; ++r) {
        const uint32_t* row = map->m_cells + r * map->m_width;
        for (int64_t c = 0; c < map->m_width; ++c) {
            const uint32_t word = row[c] & mask;
            const uint32_t image = ImageTile(tileset, word, frame);
            if (image == 0) continue;
            const bool mirror = word & TILE_MIRROR, flip = word & TILE_FLIP, rotate = word & TILE_ROTATE;
            const float left = static_cast<float>(image % columns) * (tw + 2 * bx) * xr + bx * xr;
            const float top = static_cast<float>(image / columns) * (th + 2 * by) * yr + by * yr;
            float x = ox + static_cast<float>(c) * tw, y = oy + static_cast<float>(r) * th;
            if (!rotate) {
                if (mirror) x += tw;
                if (flip) y += th;
            } else {
                if (!flip) x += th;
                if (mirror) y += tw;
            }
            tileset->DrawGeneral(-1, -1, -1, -1, left, top, tw * xr, th * yr, x, y, (mirror ? -1.0f : 1.0f) / xr,
                                 (flip ? -1.0f : 1.0f) / yr, rotate ? -90.0f : 0.0f, 1.0f);
        }
    }
}

} // namespace

// A slot of its own maps tiles by the image size; an untrimmed page entry maps them inside its
// page rectangle, scaled by how the page stores the image; a trimmed entry only gives that
// scale, for the slow path.
bool GetTilesetTexture(const CBackground* tileset, TilesetTexture* out)
{
    *out = TilesetTexture {};
    if (!tileset) return false;
    if (tileset->m_textureSlot >= 0) {
        GLTexture* texture = Texture_GetGL(tileset->m_textureSlot);
        if (!texture || tileset->m_width <= 0 || tileset->m_height <= 0) return false;
        const float w = static_cast<float>(tileset->m_width), h = static_cast<float>(tileset->m_height);
        out->texture = texture;
        out->uTile = static_cast<float>(tileset->m_tileWidth) / w;
        out->vTile = static_cast<float>(tileset->m_tileHeight) / h;
        out->uBorder = static_cast<float>(tileset->m_borderX) / w;
        out->vBorder = static_cast<float>(tileset->m_borderY) / h;
        out->uStep = 2 * out->uBorder + out->uTile;
        out->vStep = 2 * out->vBorder + out->vTile;
        out->fastPath = true;
        return true;
    }
    const TexturePageEntry* e = tileset->m_entry;
    if (!e) return false;
    const TextureSlot* page = Texture_GetSlot(e->texture);
    if (!page || !page->texture) return false;
    // An entry of no size would divide by zero below.
    if (e->cropWidth <= 0 || e->cropHeight <= 0 || e->originalWidth <= 0 || e->originalHeight <= 0) return false;
    out->texture = page->texture;
    const bool trimmed = e->xoffset != 0 || e->yoffset != 0 || e->cropWidth != e->originalWidth ||
                         e->cropHeight != e->originalHeight;
    // How the page stores the image: page pixels per image pixel. Over the trimmed size, not
    // the untrimmed one: the background routine places the source rectangle in image pixels
    // and removes the trim itself, so only a page scale may enter the ratio.
    const float xr = static_cast<float>(e->width) / static_cast<float>(e->cropWidth);
    const float yr = static_cast<float>(e->height) / static_cast<float>(e->cropHeight);
    if (trimmed) {
        out->xRatio = xr;
        out->yRatio = yr;
        return true;
    }
    const float rw = page->inverseWidth, rh = page->inverseHeight;
    out->xRatio = xr;
    out->yRatio = yr;
    out->uTile = static_cast<float>(tileset->m_tileWidth) * rw * xr;
    out->vTile = static_cast<float>(tileset->m_tileHeight) * rh * yr;
    out->uBorder = static_cast<float>(e->x) * rw + static_cast<float>(tileset->m_borderX) * rw * xr;
    out->vBorder = static_cast<float>(e->y) * rh + static_cast<float>(tileset->m_borderY) * rh * yr;
    out->uStep = 2 * static_cast<float>(tileset->m_borderX) * rw * xr + out->uTile;
    out->vStep = 2 * static_cast<float>(tileset->m_borderY) * rh * yr + out->vTile;
    out->fastPath = true;
    return true;
}

// Tile words are masked by the element's and the global mask; a tileset without a tile grid
// (no table, no size or no columns) draws nothing rather than dividing by zero.
void DrawTilemap(const IntRect& cull, CLayer* layer, CLayerElement* element, float x, float y, float depth)
{
    const auto* map = static_cast<const CLayerTilemapElement*>(element);
    const CBackground* tileset = Background_Get(map->m_tileset);
    if (!tileset) return;
    TilesetTexture tex;
    if (!GetTilesetTexture(tileset, &tex)) return;
    if (!map->m_cells || map->m_width <= 0 || map->m_height <= 0) return;
    if (!tileset->m_tileIds || tileset->m_tileWidth <= 0 || tileset->m_tileHeight <= 0 || tileset->m_tileColumns <= 0)
        return;
    float ox = x, oy = y, z = depth;
    if (layer) {
        ox = layer->m_xOffset + map->m_x;
        oy = layer->m_yOffset + map->m_y;
        z = g_DrawDepth;
    }
    const uint32_t mask = map->m_mask & GetGlobalTileMask();
    const int64_t frame = TruncOr(map->m_frame, INT64_MIN / 2);
    if (tex.fastPath) {
        DrawTilemapFast(cull, map, tileset, tex, ox, oy, z, mask, frame);
        return;
    }
    // The background's drawing takes its z from the draw depth.
    const float savedDepth = g_DrawDepth;
    g_DrawDepth = z;
    DrawTilemapSlow(map, tileset, tex, ox, oy, mask, frame);
    g_DrawDepth = savedDepth;
}

// ---------------------------------------------------------------------------
// Layers

// Per layer: draw depth, shader, begin script, the elements by kind (the walk ends at the
// first deactivated instance: those stand at the tail), end script, shader reset.
void DrawLayers(const IntRect& cull)
{
    CRoom* room = CurrentRoom;
    if (!room) return;
    for (CLayer* layer = room->m_layers.last; layer; layer = layer->m_previous) {
        if (!layer->m_visible) continue;
        SetLayerDrawDepth(layer);
        const bool shader = SelectLayerShader(layer);
        RunLayerScript(layer->m_id, &layer->m_beginScript, EVENT_DRAW, 0);
        // Instances lie apart in memory: a look-ahead some elements on asks the cache for the
        // lines their drawing reads while the ones before them draw.
        const CLayerElement* ahead = layer->m_elements.first;
        for (int32_t n = 0; n < kInstancePrefetchDistance && ahead; ++n) ahead = ahead->m_next;
        for (CLayerElement* element = layer->m_elements.first; element; element = element->m_next) {
            if (ahead) {
                if (ahead->m_kind == LAYER_ELEMENT_INSTANCE)
                    if (const CInstance* i = static_cast<const CLayerInstanceElement*>(ahead)->m_instance)
                        PrefetchInstanceForPass(i);
                ahead = ahead->m_next;
            }
            switch (element->m_kind) {
            case LAYER_ELEMENT_BACKGROUND: DrawBackgroundElement(cull, layer, element); break;
            case LAYER_ELEMENT_INSTANCE: {
                const CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
                if (instance && (instance->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED)) goto layerDone;
                DrawInstanceElement(element);
                break;
            }
            case LAYER_ELEMENT_LEGACY_TILES: DrawLegacyTilesElement(cull, layer, element); break;
            case LAYER_ELEMENT_SPRITE: {
                const auto* s = static_cast<CLayerSpriteElement*>(element);
                if (const CSprite* sprite = Sprite_Get(s->m_spriteIndex))
                    sprite->DrawExt(s->m_imageIndex, s->m_x + layer->m_xOffset, s->m_y + layer->m_yOffset, s->m_xscale,
                                    s->m_yscale, s->m_angle, static_cast<int32_t>(s->m_blend), s->m_alpha);
                break;
            }
            case LAYER_ELEMENT_TILEMAP: DrawTilemap(cull, layer, element, 0, 0, 0); break;
            case LAYER_ELEMENT_PARTICLES:
                if (g_LayerDrawHooks.drawParticleSystem)
                    g_LayerDrawHooks.drawParticleSystem(static_cast<CLayerParticleElement*>(element)->m_systemIndex);
                break;
            case LAYER_ELEMENT_TILE: DrawTileElement(cull, layer, element); break;
            case LAYER_ELEMENT_SEQUENCE:
                if (g_LayerDrawHooks.drawSequence) g_LayerDrawHooks.drawSequence(&cull, layer, element);
                break;
            default: break;
            }
        }
    layerDone:
        RunLayerScript(layer->m_id, &layer->m_endScript, EVENT_DRAW, 0);
        if (shader) ResetLayerShader();
    }
    FlushBatch();
}
