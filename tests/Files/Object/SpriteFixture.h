// An instance world with sprites from text masks, paths and objects with test events.
#ifndef RUNNER_TESTS_OBJECT_SPRITEFIXTURE_H
#define RUNNER_TESTS_OBJECT_SPRITEFIXTURE_H

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "InstanceFixture.h"

#include <string>
#include <vector>

namespace testsupport {

class SpriteWorldTest : public InstanceWorldTest {
protected:
    void TearDown() override
    {
        InstanceWorldTest::TearDown();
        for (ObjectEvent* e : m_events) {
            delete e->m_code;
            delete e;
        }
        m_events.clear();
        if (m_linked) ResetCompiledCodeLink();
        Sprite_FreeAll();
        Path_FreeAll();
    }

    // A plain (not precise, not rotated) sprite of w x h whose box is the whole frame.
    static int32_t AddSprite(int32_t w, int32_t h, int32_t originX = 0, int32_t originY = 0, int32_t frames = 1)
    {
        auto* s = new CSprite();
        s->m_width = w;
        s->m_height = h;
        s->m_originX = originX;
        s->m_originY = originY;
        s->m_bbox = {0, 0, w - 1, h - 1};
        s->m_frameCount = frames;
        s->m_precise = false;
        return Sprite_Add(s);
    }

    // A precise sprite whose single mask is drawn as rows of '#' (solid) and '.'.
    static int32_t AddMaskSprite(const std::vector<std::string>& rows, int32_t originX = 0, int32_t originY = 0)
    {
        int32_t index = AddSprite(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), originX,
                                  originY);
        CSprite* s = Sprite_Get(index);
        s->m_precise = true;
        std::vector<uint8_t> mask;
        for (const std::string& row : rows)
            for (char c : row) mask.push_back(c == '#' ? 1 : 0);
        s->m_masks.push_back(mask);
        return index;
    }

    // A path through the points (speed factor 100 each).
    static int32_t AddPath(const std::vector<std::pair<float, float>>& points, bool closed = false,
                           int32_t kind = PATH_KIND_STRAIGHT, int32_t precision = 4)
    {
        int32_t index = Path_Add();
        CPath* p = Path_Get(index);
        p->SetClosed(closed);
        p->SetKind(kind);
        p->SetPrecision(precision);
        for (auto [x, y] : points) p->AddPoint(x, y, 100);
        return index;
    }

    // An instance of a fresh object showing the sprite at (x, y), its box up to date.
    static CInstance* Place(int32_t sprite, float x, float y)
    {
        CInstance* i = MakeInstance(MakeObject(), x, y);
        i->SetSpriteIndex(sprite);
        i->Compute_BoundingBox(false);
        return i;
    }

    // Installs a compiled-script table for the events added with AddEvent.
    void Link(CompiledScriptEntry* table, int32_t count)
    {
        m_link = CompiledCodeLink {};
        m_link.compiledFunctionCount = count;
        m_link.compiledScripts = table;
        InstallCompiledCodeLink(&m_link);
        m_linked = true;
    }

    // Gives the object an event of its own running compiled function `function`.
    void AddEvent(CObjectDef* object, int32_t type, int32_t subtype, int32_t function)
    {
        auto* e = new ObjectEvent();
        e->m_owner = object->m_index;
        e->m_code = new CCode(function, 0);
        object->InsertEvent(MakeEventKey(type, subtype), e);
        m_events.push_back(e);
    }

    CompiledCodeLink m_link {};
    bool m_linked = false;
    std::vector<ObjectEvent*> m_events;
};

} // namespace testsupport

#endif
