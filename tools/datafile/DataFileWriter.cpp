// Layout of a game data file: chunks back to back, strings gathered in STRG and patched in.
#include "tools/datafile/DataFileWriter.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <map>

namespace datafile {

namespace {

// A little-endian byte buffer with string references patched once STRG is placed.
class Image {
public:
    uint32_t Here() const { return static_cast<uint32_t>(m_bytes.size()); }
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void F32(float f)
    {
        uint32_t v;
        memcpy(&v, &f, sizeof v);
        U32(v);
    }
    void Zero(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void Bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void Patch(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // A string field: 0 for an empty text, else patched with the text's offset later.
    void Str(const std::string& s)
    {
        if (s.empty()) {
            U32(0);
            return;
        }
        auto [it, added] = m_stringIds.emplace(s, static_cast<uint32_t>(m_strings.size()));
        if (added) m_strings.push_back(s);
        m_refs.emplace_back(Here(), it->second);
        U32(0);
    }
    // Starts a chunk; answers where its length goes.
    uint32_t BeginChunk(const char* tag)
    {
        Bytes(tag, 4);
        const uint32_t at = Here();
        U32(0);
        return at;
    }
    void EndChunk(uint32_t lengthAt) { Patch(lengthAt, Here() - lengthAt - 4); }

    // STRG: count, offsets of the entries, then each entry {u32 length, text, NUL}; every
    // string field gets the absolute offset of the text itself.
    void WriteStringTable()
    {
        const uint32_t len = BeginChunk("STRG");
        U32(static_cast<uint32_t>(m_strings.size()));
        const uint32_t table = Here();
        Zero(4 * m_strings.size());
        std::vector<uint32_t> textAt(m_strings.size());
        for (size_t i = 0; i < m_strings.size(); ++i) {
            Patch(table + 4 * static_cast<uint32_t>(i), Here());
            U32(static_cast<uint32_t>(m_strings[i].size()));
            textAt[i] = Here();
            Bytes(m_strings[i].c_str(), m_strings[i].size() + 1);
        }
        EndChunk(len);
        for (auto [at, id] : m_refs) Patch(at, textAt[id]);
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<std::string> m_strings;
    std::map<std::string, uint32_t> m_stringIds;
    std::vector<std::pair<uint32_t, uint32_t>> m_refs;
};

// Fields by version as the header reader expects them; the room order moves with the version.
void WriteHeader(Image& img, const HeaderSpec& h)
{
    const uint32_t len = img.BeginChunk("GEN8");
    const uint32_t start = img.Here();
    img.U8(h.debugOff);
    img.U8(h.version);
    img.Zero(6);
    img.Str(h.configName == "Default" ? std::string() : h.configName);
    img.I32(h.lastInstanceId);
    img.I32(h.lastTileId);
    img.I32(h.gameId);
    img.Bytes(h.guid, sizeof h.guid);
    img.Str(h.gameName);
    img.I32(h.majorVersion);
    if (h.version >= 8) {
        img.Zero(12);
        img.I32(h.windowWidth);
        img.I32(h.windowHeight);
        img.U32(h.optionFlags);
        img.Zero(28);
    }
    if (h.version >= 10) img.Str(h.displayName);
    if (h.version > 10) img.U64(static_cast<uint64_t>(h.value104));
    if (h.version >= 12) img.U64(static_cast<uint64_t>(h.value112));
    if (h.version >= 13) img.I32(h.steamAppId);
    if (h.version >= 14) img.I32(h.debuggerPort);
    // Versions below 8 keep the room count in the major-version word.
    if (h.version < 8) img.Patch(start + 44, static_cast<uint32_t>(h.roomOrder.size()));
    else img.U32(static_cast<uint32_t>(h.roomOrder.size()));
    for (int32_t room : h.roomOrder) img.I32(room);
    if (h.version >= 14) {
        img.Zero(40);
        img.F32(h.gameSpeed);
    }
    img.EndChunk(len);
}

void WriteOptions(Image& img, const OptionsSpec& o)
{
    const uint32_t len = img.BeginChunk("OPTN");
    img.I32(-1);
    img.I32(2);
    img.U64(o.flags);
    img.I32(o.numberA);
    img.U32(o.windowColour);
    for (int32_t n : o.numbers) img.I32(n);
    img.Zero(8);
    img.Str(o.nameText);
    img.I32(o.numberG);
    img.U32(static_cast<uint32_t>(o.pairs.size()));
    for (const auto& [name, value] : o.pairs) {
        img.Str(name);
        img.Str(value);
    }
    img.EndChunk(len);
}

// A pointer list (count, then offsets) of entries written just before it by `entry`.
template <typename T, typename Fn>
uint32_t WritePointerList(Image& img, const std::vector<T>& items, Fn entry)
{
    std::vector<uint32_t> at;
    for (const T& item : items) {
        at.push_back(img.Here());
        if (!entry(item)) return 0;
    }
    const uint32_t list = img.Here();
    img.U32(static_cast<uint32_t>(items.size()));
    for (uint32_t a : at) img.U32(a);
    return list;
}

// One layer record: header, then its type data (asset records precede it).
void WriteLayer(Image& img, const RoomLayerSpec& l, uint32_t* at)
{
    uint32_t tiles = 0, sprites = 0, sequences = 0;
    if (l.type == 3) {
        tiles = WritePointerList(img, l.tiles, [&](const RoomLayerTileSpec& t) {
            for (int32_t v : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.depth, t.id}) img.I32(v);
            img.F32(t.xscale);
            img.F32(t.yscale);
            img.U32(t.colour);
            return true;
        });
        auto spriteShaped = [&](const RoomLayerSpriteSpec& s) {
            img.Str(s.name);
            img.I32(s.index);
            img.I32(s.x);
            img.I32(s.y);
            img.F32(s.xscale);
            img.F32(s.yscale);
            img.U32(s.colour);
            img.F32(s.speed);
            img.I32(s.speedType);
            img.F32(s.position);
            img.F32(s.angle);
            return true;
        };
        sprites = WritePointerList(img, l.sprites, spriteShaped);
        sequences = WritePointerList(img, l.sequences, spriteShaped);
    }
    *at = img.Here();
    img.Str(l.name);
    img.I32(l.id);
    img.I32(l.type);
    img.I32(l.depth);
    img.F32(l.x);
    img.F32(l.y);
    img.F32(l.hspeed);
    img.F32(l.vspeed);
    img.I32(l.visible ? 1 : 0);
    switch (l.type) {
    case 1: {
        const RoomLayerBackgroundSpec& b = l.background;
        for (int32_t v : {int32_t(b.visible), int32_t(b.foreground), b.sprite, int32_t(b.htiled), int32_t(b.vtiled), int32_t(b.stretch)})
            img.I32(v);
        img.U32(b.colour);
        img.F32(b.imageIndex);
        img.F32(b.imageSpeed);
        img.I32(b.speedType);
        break;
    }
    case 2:
        img.U32(static_cast<uint32_t>(l.instances.size()));
        for (int32_t id : l.instances) img.I32(id);
        break;
    case 3:
        img.U32(tiles);
        img.U32(sprites);
        img.U32(sequences);
        break;
    case 4: {
        img.I32(l.tileset);
        img.I32(l.tilemapWidth);
        img.I32(l.tilemapHeight);
        const size_t n = l.tilemapWidth > 0 && l.tilemapHeight > 0 ? static_cast<size_t>(l.tilemapWidth) * static_cast<size_t>(l.tilemapHeight) : 0;
        for (size_t i = 0; i < n; ++i) img.U32(i < l.cells.size() ? l.cells[i] : 0);
        break;
    }
    default: break;
    }
}

// ROOM: count and record offsets; each record's lists and entries precede it. Code fields
// take the compiled-table position of the named function (-1 for an empty name).
template <typename CodeIndex>
bool WriteRooms(Image& img, const std::vector<std::optional<RoomSpec>>& rooms, CodeIndex codeIndex)
{
    bool ok = true;
    auto code = [&](const std::string& function) {
        uint32_t index = 0xFFFFFFFF;
        if (!function.empty() && !codeIndex(function, &index)) ok = false;
        return index;
    };
    const uint32_t len = img.BeginChunk("ROOM");
    img.U32(static_cast<uint32_t>(rooms.size()));
    const uint32_t table = img.Here();
    img.Zero(4 * rooms.size());
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i]) continue;
        const RoomSpec& r = *rooms[i];
        const uint32_t backgrounds = WritePointerList(img, r.backgrounds, [&](const RoomBackgroundSpec& b) {
            for (int32_t v : {int32_t(b.visible), int32_t(b.foreground), b.index, b.x, b.y, int32_t(b.tileHorizontally),
                              int32_t(b.tileVertically), b.hspeed, b.vspeed, int32_t(b.stretch)})
                img.I32(v);
            return true;
        });
        const uint32_t views = WritePointerList(img, r.views, [&](const RoomViewSpec& v) {
            for (int32_t w : {int32_t(v.visible), v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY, v.portWidth,
                              v.portHeight, v.hborder, v.vborder, v.hspeed, v.vspeed, v.followedObject})
                img.I32(w);
            return true;
        });
        const uint32_t instances = WritePointerList(img, r.instances, [&](const RoomInstanceSpec& n) {
            img.I32(n.x);
            img.I32(n.y);
            img.I32(n.object);
            img.I32(n.id);
            img.U32(code(n.creationCode));
            img.F32(n.xscale);
            img.F32(n.yscale);
            img.F32(n.imageSpeed);
            img.I32(n.imageIndex);
            img.U32(n.colour);
            img.F32(n.rotation);
            img.U32(code(n.preCreationCode));
            return true;
        });
        const uint32_t tiles = WritePointerList(img, r.tiles, [&](const RoomTileSpec& t) {
            for (int32_t v : {t.x, t.y, t.background, t.sourceLeft, t.sourceTop, t.width, t.height, t.depth, t.id}) img.I32(v);
            img.F32(t.xscale);
            img.F32(t.yscale);
            img.U32(t.colour);
            return true;
        });
        uint32_t layers = 0;
        if (!r.layers.empty()) {
            std::vector<uint32_t> layerAt(r.layers.size());
            for (size_t k = 0; k < r.layers.size(); ++k) WriteLayer(img, r.layers[k], &layerAt[k]);
            layers = img.Here();
            img.U32(static_cast<uint32_t>(layerAt.size()));
            for (uint32_t a : layerAt) img.U32(a);
        }
        const int32_t recordVersion = r.layers.empty() ? r.recordVersion : std::max(r.recordVersion, 2);
        img.Patch(table + 4 * static_cast<uint32_t>(i), img.Here());
        img.Str(r.name);
        img.Str(r.caption);
        img.I32(r.width);
        img.I32(r.height);
        img.I32(r.speed);
        img.I32(r.persistent ? 1 : 0);
        img.I32(r.colour);
        img.I32(r.showColour ? 1 : 0);
        img.U32(code(r.creationCode));
        img.U32((r.viewsEnabled ? 1u : 0u) | (r.clearDisplayBuffer ? 2u : 0u) | (r.clearViewBackground ? 0u : 4u) |
                (static_cast<uint32_t>(recordVersion) << 16));
        img.U32(backgrounds);
        img.U32(views);
        img.U32(instances);
        img.U32(tiles);
        img.I32(r.physicsWorld ? 1 : 0);
        img.Zero(16);
        img.F32(r.gravityX);
        img.F32(r.gravityY);
        img.F32(r.pixelsToMetres);
        img.U32(layers);
        img.U32(0);   // sequences
        if (!ok) return false;
    }
    img.EndChunk(len);
    return ok;
}

} // namespace

int32_t DataFileWriter::CodeIndexOf(const std::string& function) const
{
    for (int32_t i = 0; m_table && i < m_count; ++i)
        if (m_table[i].name && function == m_table[i].name) return i;
    return -1;
}

// TPAG: a counted table of entry offsets, then the 22-byte entries. TXTR: a counted table of
// page record offsets, the records, then each page's bytes (4-byte aligned).
static void WriteTextures(Image& img, const std::vector<TexturePageEntrySpec>& entries,
                   const std::vector<TexturePageSpec>& pages, bool withMipLevels)
{
    if (!entries.empty()) {
        const uint32_t len = img.BeginChunk("TPAG");
        img.U32(static_cast<uint32_t>(entries.size()));
        const uint32_t table = img.Here();
        img.Zero(4 * entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            img.Patch(table + 4 * static_cast<uint32_t>(i), img.Here());
            const TexturePageEntrySpec& e = entries[i];
            const int16_t fields[11] = {e.x, e.y, e.width, e.height, e.xoffset, e.yoffset, e.cropWidth,
                                        e.cropHeight, e.originalWidth, e.originalHeight, e.texture};
            for (int16_t f : fields) {
                img.U8(static_cast<uint8_t>(f & 0xFF));
                img.U8(static_cast<uint8_t>((f >> 8) & 0xFF));
            }
        }
        img.Zero((4 - img.Here() % 4) % 4);
        img.EndChunk(len);
    }
    if (pages.empty()) return;
    const uint32_t len = img.BeginChunk("TXTR");
    img.U32(static_cast<uint32_t>(pages.size()));
    const uint32_t table = img.Here();
    img.Zero(4 * pages.size());
    std::vector<uint32_t> dataFields;
    for (size_t i = 0; i < pages.size(); ++i) {
        img.Patch(table + 4 * static_cast<uint32_t>(i), img.Here());
        img.U32(pages[i].flags);
        if (withMipLevels) img.U32(pages[i].mipLevels);
        dataFields.push_back(img.Here());
        img.U32(0);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].data.empty()) continue;
        img.Zero((4 - img.Here() % 4) % 4);
        img.Patch(dataFields[i], img.Here());
        img.Bytes(pages[i].data.data(), pages[i].data.size());
    }
    img.Zero((4 - img.Here() % 4) % 4);
    img.EndChunk(len);
}

// ---- Sprites (SPRT)

// SPRT: a counted table of record offsets (0 for an empty slot), then each record in the
// versioned layout, version 3, kind 0: fixed fields, -1, version, kind, playback speed and type,
// sequence and nine-slice offsets 0 (files of major version 2 or more), the frame list of
// texture-page entry offsets, the mask count and the packed masks. It follows TPAG, whose
// entry offsets are read back from the table that starts at tpagAt (when entries were written).
static void WriteSprites(Image& img, const std::vector<std::optional<SpriteSpec>>& sprites, uint32_t tpagAt,
                         size_t entryCount, int32_t majorVersion)
{
    auto entryOffset = [&](int32_t index) -> uint32_t {
        if (index < 0 || static_cast<size_t>(index) >= entryCount) return 0;
        const uint8_t* at = img.Bytes().data() + tpagAt + 12 + 4 * static_cast<size_t>(index);
        return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
               (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    };
    const uint32_t len = img.BeginChunk("SPRT");
    img.U32(static_cast<uint32_t>(sprites.size()));
    const uint32_t table = img.Here();
    img.Zero(4 * sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) continue;
        const SpriteSpec& s = *sprites[i];
        img.Patch(table + 4 * static_cast<uint32_t>(i), img.Here());
        img.Str(s.name);
        for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop, int32_t(s.transparent),
                          int32_t(s.smooth), int32_t(s.preload), s.bboxMode, s.collisionKind, s.originX, s.originY})
            img.I32(v);
        img.I32(-1);
        img.I32(3);
        img.I32(0);
        if (majorVersion > 1) {
            img.F32(s.playbackSpeed);
            img.I32(s.playbackSpeedType);
            img.U32(0);   // sequence
            img.U32(0);   // nine-slice
        }
        img.U32(static_cast<uint32_t>(s.frames.size()));
        for (int32_t f : s.frames) img.U32(entryOffset(f));
        img.U32(static_cast<uint32_t>(s.masks.size()));
        const size_t w = static_cast<size_t>(std::max(s.width, 0)), h = static_cast<size_t>(std::max(s.height, 0));
        const size_t stride = (w + 7) / 8;
        for (const std::vector<uint8_t>& mask : s.masks) {
            std::vector<uint8_t> packed(stride * h, 0);
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                    if (y * w + x < mask.size() && mask[y * w + x]) packed[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            img.Bytes(packed.data(), packed.size());
        }
        img.Zero((4 - img.Here() % 4) % 4);
    }
    img.EndChunk(len);
}

// ---- Fonts (FONT)

// FONT: a counted table of record offsets (0 for an empty slot); each font's glyph records
// (16 bytes and the kerning pairs) precede its record. The texture-page entry offset is read
// back from the TPAG table at tpagAt. False (with the reason) for an entry index not written.
static bool WriteFonts(Image& img, const std::vector<std::optional<FontSpec>>& fonts, uint32_t tpagAt,
                       size_t entryCount, int32_t version, std::string* error)
{
    const uint32_t len = img.BeginChunk("FONT");
    img.U32(static_cast<uint32_t>(fonts.size()));
    const uint32_t table = img.Here();
    img.Zero(4 * fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i]) continue;
        const FontSpec& f = *fonts[i];
        uint32_t entry = 0;
        if (f.texturePageEntry >= 0) {
            if (static_cast<size_t>(f.texturePageEntry) >= entryCount) {
                *error = "font " + f.name + " names texture page entry " + std::to_string(f.texturePageEntry) +
                         " of " + std::to_string(entryCount);
                return false;
            }
            const uint8_t* at = img.Bytes().data() + tpagAt + 12 + 4 * static_cast<size_t>(f.texturePageEntry);
            entry = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                    (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
        }
        auto u16 = [&](uint32_t v) {
            img.U8(static_cast<uint8_t>(v & 0xFF));
            img.U8(static_cast<uint8_t>((v >> 8) & 0xFF));
        };
        std::vector<uint32_t> glyphAt;
        for (const FontGlyphSpec& g : f.glyphs) {
            glyphAt.push_back(img.Here());
            u16(g.code);
            for (int16_t v : {g.x, g.y, g.width, g.height, g.shift, g.offset}) u16(static_cast<uint16_t>(v));
            u16(static_cast<uint32_t>(g.kerning.size()));
            for (const auto& [preceding, adjustment] : g.kerning) {
                u16(static_cast<uint16_t>(preceding));
                u16(static_cast<uint16_t>(adjustment));
            }
        }
        img.Zero((4 - img.Here() % 4) % 4);
        uint32_t sizeWord;
        if (f.sizeWord) {
            sizeWord = *f.sizeWord;
        } else if (version > 16 && f.size != static_cast<float>(static_cast<int32_t>(f.size))) {
            memcpy(&sizeWord, &f.size, sizeof sizeWord);
            sizeWord |= 0x80000000u;
        } else {
            sizeWord = static_cast<uint32_t>(static_cast<int32_t>(f.size));
        }
        const uint32_t antialias = f.antialias >= 0 ? static_cast<uint32_t>(f.antialias + 1) & 0xFF : 0;
        img.Patch(table + 4 * static_cast<uint32_t>(i), img.Here());
        img.Str(f.name);
        img.Str(f.fontName);
        img.U32(sizeWord);
        img.U32(f.bold ? 1 : 0);
        img.U32(f.italic ? 1 : 0);
        img.U32(static_cast<uint32_t>(f.first) | static_cast<uint32_t>(f.charset) << 16 | antialias << 24);
        img.I32(f.last);
        img.U32(entry);
        img.F32(f.xscale);
        img.F32(f.yscale);
        if (version > 16) img.I32(f.ascenderOffset);
        img.U32(static_cast<uint32_t>(glyphAt.size()));
        for (uint32_t g : glyphAt) img.U32(g);
    }
    img.EndChunk(len);
    return true;
}

// ---- Backgrounds and tilesets (BGND)

// BGND: a counted table of record offsets (0 for an empty slot); each record is the name, the
// transparent, smooth and preload flags, the texture-page entry offset (read back from the TPAG
// table at tpagAt), and when a tileset version is given: the version, tile sizes, borders,
// columns, frames per tile, tile count, an unread word, the frame time and the tile id table.
// Without one, files of major version 2 or more still get a version word of 0, which the
// runner reads there. False (with the reason) for an entry index not written.
static bool WriteBackgrounds(Image& img, const std::vector<std::optional<BackgroundSpec>>& backgrounds, uint32_t tpagAt,
                             size_t entryCount, int32_t majorVersion, std::string* error)
{
    const uint32_t len = img.BeginChunk("BGND");
    img.U32(static_cast<uint32_t>(backgrounds.size()));
    const uint32_t table = img.Here();
    img.Zero(4 * backgrounds.size());
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i]) continue;
        const BackgroundSpec& b = *backgrounds[i];
        uint32_t entry = 0;
        if (b.texturePageEntry >= 0) {
            if (static_cast<size_t>(b.texturePageEntry) >= entryCount) {
                *error = "background " + b.name + " names texture page entry " + std::to_string(b.texturePageEntry) +
                         " of " + std::to_string(entryCount);
                return false;
            }
            const uint8_t* at = img.Bytes().data() + tpagAt + 12 + 4 * static_cast<size_t>(b.texturePageEntry);
            entry = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                    (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
        }
        img.Patch(table + 4 * static_cast<uint32_t>(i), img.Here());
        img.Str(b.name);
        img.U32(b.transparent ? 1 : 0);
        img.U32(b.smooth ? 1 : 0);
        img.U32(b.preload ? 1 : 0);
        img.U32(entry);
        if (!b.tilesetVersion) {
            if (majorVersion >= 2) img.I32(0);
            continue;
        }
        img.I32(*b.tilesetVersion);
        for (int32_t v : {b.tileWidth, b.tileHeight, b.borderX, b.borderY, b.tileColumns, b.framesPerTile, b.tileCount})
            img.I32(v);
        img.U32(0);   // not read
        img.U64(static_cast<uint64_t>(b.frameTime));
        const int64_t ids = static_cast<int64_t>(std::max(b.tileCount, 0)) * std::max(b.framesPerTile, 0);
        for (int64_t k = 0; k < ids; ++k) img.U32(static_cast<size_t>(k) < b.tileIds.size() ? b.tileIds[static_cast<size_t>(k)] : 0);
    }
    img.EndChunk(len);
    return true;
}

// Chunk order: GEN8, OPTN, SCPT, GLOB, TQEN, OBJT, TPAG, TXTR, SPRT, BGND, FONT, ROOM, then STRG
// once every string is known.
bool DataFileWriter::Build(std::vector<uint8_t>* out, std::string* error) const
{
    auto codeIndex = [&](const std::string& function, uint32_t* index) {
        const int32_t i = CodeIndexOf(function);
        if (i < 0) {
            *error = "no compiled function named " + function;
            return false;
        }
        *index = static_cast<uint32_t>(i);
        return true;
    };

    Image img;
    img.Bytes("FORM", 4);
    img.U32(0);
    WriteHeader(img, m_header);
    WriteOptions(img, m_options);

    uint32_t len = img.BeginChunk("SCPT");
    img.U32(static_cast<uint32_t>(m_scripts.size()));
    const uint32_t scriptTable = img.Here();
    img.Zero(4 * m_scripts.size());
    for (size_t i = 0; i < m_scripts.size(); ++i) {
        uint32_t index;
        if (!codeIndex(m_scripts[i].function, &index)) return false;
        img.Patch(scriptTable + 4 * static_cast<uint32_t>(i), img.Here());
        img.Str(m_scripts[i].name.empty() ? m_scripts[i].function : m_scripts[i].name);
        img.U32(index);
    }
    img.EndChunk(len);

    // GLOB (global initialisation scripts) and TQEN (game-end scripts): a counted list of code indices.
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {{"GLOB", &m_globals}, {"TQEN", &m_endScripts}};
    for (const auto& [tag, functions] : lists) {
        if (functions->empty()) continue;
        len = img.BeginChunk(tag);
        img.U32(static_cast<uint32_t>(functions->size()));
        for (const std::string& g : *functions) {
            uint32_t index;
            if (!codeIndex(g, &index)) return false;
            img.U32(index);
        }
        img.EndChunk(len);
    }

    // Object records in the layout of the header version: fixed fields, physics block without
    // vertices, the event table; event lists, records and actions precede the record.
    len = img.BeginChunk("OBJT");
    img.U32(static_cast<uint32_t>(m_objects.size()));
    const uint32_t objectTable = img.Here();
    img.Zero(4 * m_objects.size());
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const ObjectSpec& o = m_objects[i];
        int32_t types = 0;
        for (const EventSpec& e : o.events) types = std::max(types, e.type + 1);
        std::vector<uint32_t> lists(static_cast<size_t>(types), 0);
        for (int32_t t = 0; t < types; ++t) {
            std::vector<uint32_t> records;
            for (const EventSpec& e : o.events) {
                if (e.type != t) continue;
                uint32_t index;
                if (!codeIndex(e.function, &index)) return false;
                const uint32_t action = img.Here();
                img.Zero(32);
                img.U32(index);
                records.push_back(img.Here());
                img.I32(e.subtype);
                img.U32(1);
                img.U32(action);
            }
            if (records.empty()) continue;
            lists[static_cast<size_t>(t)] = img.Here();
            img.U32(static_cast<uint32_t>(records.size()));
            for (uint32_t r : records) img.U32(r);
        }
        img.Patch(objectTable + 4 * static_cast<uint32_t>(i), img.Here());
        img.Str(o.name);
        img.I32(o.sprite);
        img.I32(o.visible ? 1 : 0);
        img.I32(o.solid ? 1 : 0);
        img.I32(o.depth);
        img.I32(o.persistent ? 1 : 0);
        img.I32(o.parent);
        img.I32(o.mask);
        // The physics block exists from version 6; friction, awake and kinematic from 9.
        if (m_header.version >= 6) img.Zero(4 * 9);   // uses physics .. vertex count (0)
        if (m_header.version >= 9) {
            img.F32(0.2f);
            img.I32(1);
            img.I32(0);
        }
        img.I32(types);
        for (uint32_t l : lists) img.U32(l);
    }
    img.EndChunk(len);

    const uint32_t texturesAt = img.Here();
    WriteTextures(img, m_texturePageEntries, m_texturePages, m_header.majorVersion >= 2);
    if (!m_sprites.empty()) WriteSprites(img, m_sprites, texturesAt, m_texturePageEntries.size(), m_header.majorVersion);
    if (!m_backgrounds.empty() &&
        !WriteBackgrounds(img, m_backgrounds, texturesAt, m_texturePageEntries.size(), m_header.majorVersion, error))
        return false;
    if (!m_fonts.empty() && !WriteFonts(img, m_fonts, texturesAt, m_texturePageEntries.size(), m_header.version, error))
        return false;
    if (!m_rooms.empty() && !WriteRooms(img, m_rooms, codeIndex)) return false;

    img.WriteStringTable();
    img.Patch(4, img.Here() - 8);
    *out = std::move(img.Bytes());
    return true;
}

bool DataFileWriter::WriteFile(const char* path, std::string* error) const
{
    std::vector<uint8_t> bytes;
    if (!Build(&bytes, error)) return false;
    FILE* f = fopen(path, "wb");
    if (!f) {
        *error = std::string("cannot open ") + path;
        return false;
    }
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !ok) {
        *error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}

} // namespace datafile
