// Writes game data files: the FORM container with GEN8, OPTN, STRG, SCPT, GLOB, OBJT, TPAG, TXTR, SPRT, BGND, FONT and ROOM chunks.
#ifndef RUNNER_TOOLS_DATAFILE_DATAFILEWRITER_H
#define RUNNER_TOOLS_DATAFILE_DATAFILEWRITER_H

#include "Files/Code/Code_CodeObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace datafile {

// General header fields (written in the version-14 layout unless version says otherwise).
struct HeaderSpec {
    uint8_t debugOff = 0;
    uint8_t version = 14;
    std::string configName = "Default";
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    int32_t gameId = 0;
    uint8_t guid[16] = {};
    std::string gameName = "game";
    int32_t majorVersion = 2;
    int32_t windowWidth = 1024;
    int32_t windowHeight = 768;
    uint32_t optionFlags = 0;
    std::string displayName;             // empty: none
    int64_t value104 = 0;
    int64_t value112 = 0;
    int32_t steamAppId = 0;
    int32_t debuggerPort = 0;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;
};

// Options chunk, layout 2. The flag defaults match the runner's option defaults.
struct OptionsSpec {
    uint64_t flags = (1ull << 4) | (0x3Full << 9) | (1ull << 16) | (1ull << 18);
    int32_t numberA = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t numbers[5] = {};             // numbers B to F
    std::string nameText;                // empty: none
    int32_t numberG = 1;
    std::vector<std::pair<std::string, std::string>> pairs;
};

// A script bound to a compiled function; the name defaults to the function's.
struct ScriptSpec {
    std::string function;
    std::string name;
};

struct EventSpec {
    int32_t type;
    int32_t subtype;
    std::string function;                // compiled function of the event's code
};

struct ObjectSpec {
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    std::vector<EventSpec> events;
};

// A legacy background slot of a room (ten words in the file).
struct RoomBackgroundSpec {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool tileHorizontally = true;
    bool tileVertically = true;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    bool stretch = false;
};

// A view slot of a room (fourteen words in the file).
struct RoomViewSpec {
    bool visible = false;
    int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followedObject = -1;
};

// An instance placement; code given by compiled function name (empty: none).
struct RoomInstanceSpec {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = 0;
    int32_t id = 0;
    std::string creationCode;
    float xscale = 1;
    float yscale = 1;
    float imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0;
    std::string preCreationCode;
};

struct RoomTileSpec {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t sourceLeft = 0, sourceTop = 0;
    int32_t width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

// Layer records of a room (type 1 background, 2 instances, 3 assets, 4 tilemap; any other
// type is written as the bare header). Colours keep alpha in the top byte.
struct RoomLayerBackgroundSpec {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false;
    bool vtiled = false;
    bool stretch = false;
    uint32_t colour = 0xFFFFFFFF;
    float imageIndex = 0;
    float imageSpeed = 1;
    int32_t speedType = 0;
};

struct RoomLayerTileSpec {
    int32_t x = 0, y = 0;
    int32_t sprite = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

// A sprite record of an assets layer; a sequence record has the same shape, with the sequence
// index, speed scale and head position in the places of the sprite index, image speed and
// image index.
struct RoomLayerSpriteSpec {
    std::string name;                    // empty: none
    int32_t index = -1;
    int32_t x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float speed = 1;
    int32_t speedType = 0;
    float position = 0;
    float angle = 0;
};

struct RoomLayerSpec {
    std::string name;                    // empty: none
    int32_t id = 0;
    int32_t type = 2;
    int32_t depth = 0;
    float x = 0, y = 0;
    float hspeed = 0, vspeed = 0;
    bool visible = true;
    RoomLayerBackgroundSpec background;          // type 1
    std::vector<int32_t> instances;              // type 2
    std::vector<RoomLayerTileSpec> tiles;        // type 3
    std::vector<RoomLayerSpriteSpec> sprites;    // type 3
    std::vector<RoomLayerSpriteSpec> sequences;  // type 3
    int32_t tileset = -1;                        // type 4
    int32_t tilemapWidth = 0, tilemapHeight = 0;
    std::vector<uint32_t> cells;                 // type 4, row by row; missing cells are 0
};

// A room record. The flags word is written from the three flags and recordVersion (its
// high half; at least 2 when the room has layers); the sequence list offset is written as 0.
struct RoomSpec {
    std::string name;
    std::string caption;                 // empty: none
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    int32_t colour = 0xC0C0C0;
    bool showColour = true;
    std::string creationCode;            // compiled function; empty: none (-1)
    bool viewsEnabled = false;
    bool clearDisplayBuffer = false;
    bool clearViewBackground = true;
    int32_t recordVersion = 1;
    std::vector<RoomBackgroundSpec> backgrounds;
    std::vector<RoomViewSpec> views;
    std::vector<RoomInstanceSpec> instances;
    std::vector<RoomTileSpec> tiles;
    bool physicsWorld = false;
    float gravityX = 0;
    float gravityY = 0;
    float pixelsToMetres = 0;
    std::vector<RoomLayerSpec> layers;   // written as the layer list; none: offset 0
};

// A texture page of the TXTR chunk: its flags (bit 0 scalable), mip levels (written only for a
// major version of 2 or more) and encoded image bytes (empty: data offset 0).
struct TexturePageSpec {
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    std::vector<uint8_t> data;
};

// A texture page entry of the TPAG chunk (eleven 16-bit fields); texture is the page number.
struct TexturePageEntrySpec {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t xoffset = 0, yoffset = 0, cropWidth = 0, cropHeight = 0;
    int16_t originalWidth = 0, originalHeight = 0;
    int16_t texture = 0;
};

// ---- Sprites (SPRT)

// A bitmap sprite, written in the versioned record layout (record version 3, kind 0). Frames
// name texture-page entries by their TPAG index (-1: a null frame). Masks are given unpacked,
// width x height bytes each (non-zero = solid), and are packed one bit per pixel in the file.
struct SpriteSpec {
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 0;           // 1 precise, 2 rotated rectangle
    int32_t originX = 0, originY = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    std::vector<int32_t> frames;
    std::vector<std::vector<uint8_t>> masks;
};

// ---- Fonts (FONT)

// One glyph record: image rectangle relative to the font's texture-page entry, pen advance
// (shift), image offset and kerning pairs {code of the preceding character, adjustment}.
struct FontGlyphSpec {
    uint16_t code = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning;
};

// A font record in the layout of the header version (the ascender offset only above 16).
// The glyph image comes from a texture-page entry named by its TPAG index (-1: none). Glyphs
// are written in the order given; the runner wants them in ascending code order.
struct FontSpec {
    std::string name;                    // resource name
    std::string fontName;                // typeface
    float size = 12;                     // above version 16 a fractional size is written as float bits with bit 31 set
    std::optional<uint32_t> sizeWord;    // written as is instead of size when given
    bool bold = false;
    bool italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;
    int32_t antialias = -1;              // -1: not given; else the level, written as level + 1
    int32_t last = 127;
    int32_t texturePageEntry = -1;
    float xscale = 1, yscale = 1;
    int32_t ascenderOffset = 0;
    std::vector<FontGlyphSpec> glyphs;
};

// ---- Backgrounds and tilesets (BGND)

// A background record: name, three flags, the texture-page entry by TPAG index (-1: none) and,
// when tilesetVersion is given, the tileset block (written whatever the major version; the
// runner reads it only from major version 2 on and tileset version 2 on; without it a file of
// major version 2 or more gets a version word of 0). tileIds holds tileCount x framesPerTile
// cell numbers; missing ones are written as 0.
struct BackgroundSpec {
    std::string name;
    bool transparent = false;
    bool smooth = false;
    bool preload = true;
    int32_t texturePageEntry = -1;
    std::optional<int32_t> tilesetVersion;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t tileColumns = 0;
    int32_t framesPerTile = 1;
    int32_t tileCount = 0;
    int64_t frameTime = 0;               // microseconds
    std::vector<uint32_t> tileIds;
};

// Collects the game's parts, then lays out the file. Code indices are positions in the
// compiled-script table, found by function name.
class DataFileWriter {
public:
    DataFileWriter(const CompiledScriptEntry* table, int32_t count) : m_table(table), m_count(count) {}

    HeaderSpec& Header() { return m_header; }
    OptionsSpec& Options() { return m_options; }
    void AddScript(ScriptSpec script) { m_scripts.push_back(std::move(script)); }
    // A global initialisation script, run at preparation in the order added.
    void AddGlobalScript(std::string function) { m_globals.push_back(std::move(function)); }
    // A script that runs once when the game ends (TQEN).
    void AddEndScript(std::string function) { m_endScripts.push_back(std::move(function)); }
    void AddObject(ObjectSpec object) { m_objects.push_back(std::move(object)); }
    // A room at the next index, or an empty slot (record offset 0).
    void AddRoom(RoomSpec room) { m_rooms.emplace_back(std::move(room)); }
    void AddEmptyRoomSlot() { m_rooms.emplace_back(); }
    // A texture page (TXTR) and a texture page entry (TPAG), each at the next index.
    void AddTexturePage(TexturePageSpec page) { m_texturePages.push_back(std::move(page)); }
    void AddTexturePageEntry(TexturePageEntrySpec entry) { m_texturePageEntries.push_back(entry); }
    // A sprite (SPRT) at the next index, or an empty slot (record offset 0).
    void AddSprite(SpriteSpec sprite) { m_sprites.emplace_back(std::move(sprite)); }
    void AddEmptySpriteSlot() { m_sprites.emplace_back(); }
    // A font (FONT) at the next index, or an empty slot (record offset 0).
    void AddFont(FontSpec font) { m_fonts.emplace_back(std::move(font)); }
    void AddEmptyFontSlot() { m_fonts.emplace_back(); }
    // A background (BGND) at the next index, or an empty slot (record offset 0).
    void AddBackground(BackgroundSpec background) { m_backgrounds.emplace_back(std::move(background)); }
    void AddEmptyBackgroundSlot() { m_backgrounds.emplace_back(); }

    // The position of a compiled function in the table; -1 when absent.
    int32_t CodeIndexOf(const std::string& function) const;
    // Lays out the whole file; false (with the reason) when a function name is not in the table.
    bool Build(std::vector<uint8_t>* out, std::string* error) const;
    bool WriteFile(const char* path, std::string* error) const;

private:
    const CompiledScriptEntry* m_table;
    int32_t m_count;
    HeaderSpec m_header;
    OptionsSpec m_options;
    std::vector<ScriptSpec> m_scripts;
    std::vector<std::string> m_globals;
    std::vector<std::string> m_endScripts;
    std::vector<ObjectSpec> m_objects;
    std::vector<std::optional<RoomSpec>> m_rooms;
    std::vector<TexturePageSpec> m_texturePages;
    std::vector<TexturePageEntrySpec> m_texturePageEntries;
    std::vector<std::optional<SpriteSpec>> m_sprites;
    std::vector<std::optional<FontSpec>> m_fonts;
    std::vector<std::optional<BackgroundSpec>> m_backgrounds;
};

} // namespace datafile

#endif
