// The test game's compiled functions and tables.
#include "TestGame.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Room.h"

#include <cstdio>
#include <cstring>

namespace testgame {

CInstance* (*CreateInstance)(int32_t, float, float) = nullptr;
Observations seen;

namespace {

// The entry and exit discipline of every compiled function: its stack-trace frame and the
// array owner token, both restored on every exit.
struct FunctionScope {
    StackTraceFrame frame;
    int64_t savedOwner;
    FunctionScope(const char* name, QPObjectBase* self) : savedOwner(g_ActiveArrayOwner)
    {
        PushStackTraceFrame(&frame, name, 0);
        g_ActiveArrayOwner = reinterpret_cast<int64_t>(self);
    }
    ~FunctionScope()
    {
        PopStackTraceFrame(&frame);
        g_ActiveArrayOwner = savedOwner;
    }
    void Line(int32_t line) { frame.line = line; }
};

RValue s_undefined = MakeUndefined();

} // namespace

NameIdEntry VAR_hp = {"hp", 100000};
NameIdEntry VAR_spawned = {"spawned", 100001};
NameIdEntry VAR_score_total = {"score_total", 100002};
NameIdEntry VAR_x = {"x", -1};
NameIdEntry FN_add_points = {"ksl_Script_add_points", 0};
NameIdEntry FN_test_double = {"test_double", 0};
NameIdEntry FN_missing = {"no_such_function", 0};

NameIdEntry* VariableNameTable[] = {&VAR_hp, &VAR_spawned, &VAR_score_total, &VAR_x, nullptr};
NameIdEntry* FunctionRefTable[] = {&FN_add_points, &FN_test_double, &FN_missing, nullptr};

// ---------------------------------------------------------------------------
// Scripts

// add_points(n): self.hp += n; answers the new hp.
RValue* ksl_Script_add_points(QPObjectBase* self, QPObjectBase*, RValue* result, int argc, RValue** args)
{
    FunctionScope scope("ksl_Script_add_points", self);
    scope.Line(2);
    RValue* hp = self->GetValueForWrite(VAR_hp.id);
    double n = argc > 0 ? ValueToReal(args[0]) : 0.0;
    RValue sum = MakeReal((hp->Kind() == VALUE_REAL ? hp->real : 0.0) + n);
    ContextStack::Push(self);
    AssignValue(hp, &sum);
    ContextStack::Pop();
    FreeValue(result);
    *result = sum;
    return result;
}

RValue* ksl_GlobalScript_add_points(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_GlobalScript_add_points", self);
    return result;
}

// ---------------------------------------------------------------------------
// Object events

RValue* ksl_Object_oPlayer_Create_0(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oPlayer_Create_0", self);
    scope.Line(1);
    RValue ten = MakeReal(10);
    ContextStack::Push(self);
    AssignValue(self->GetValueForWrite(VAR_hp.id), &ten);
    ContextStack::Pop();
    scope.Line(2);
    RValue two = MakeReal(2);
    RValue* args[1] = {&two};
    RValue scratch = MakeUndefined();
    ksl_Script_add_points(self, other, &scratch, 1, args);
    FreeValue(&scratch);
    return result;
}

// Step: makes a bullet at the player's position (its create event runs nested here).
RValue* ksl_Object_oPlayer_Step_0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oPlayer_Step_0", self);
    scope.Line(1);
    RValue x = MakeUndefined();
    Variable_ReadFromObject(self, VAR_x.id, ARRAY_INDEX_NONE, &x);
    if (CreateInstance) CreateInstance(1, static_cast<float>(x.Kind() == VALUE_REAL ? x.real : 0), 0);
    return result;
}

// User Event 0: fails with a script error.
RValue* ksl_Object_oPlayer_Other_10(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oPlayer_Other_10", self);
    scope.Line(3);
    ReportFatalError("boom at %d", 3);
    return result;
}

RValue* ksl_Object_oBullet_Create_0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oBullet_Create_0", self);
    seen.bulletCreateDepth = g_EventDepth;
    seen.bulletCreateObject = EventContext.object;
    seen.bulletCreateType = EventContext.type;
    RValue one = MakeReal(1);
    ContextStack::Push(self);
    AssignValue(self->GetValueForWrite(VAR_spawned.id), &one);
    ContextStack::Pop();
    return result;
}

// ---------------------------------------------------------------------------
// Room creation code and global scripts

RValue* ksl_Room_rmTest_Create(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Room_rmTest_Create", self);
    ++seen.roomCreationRuns;
    RValue five = MakeReal(5);
    ContextStack::Push(g_GlobalObject);
    AssignValue(g_GlobalObject->GetValueForRead(VAR_score_total.id), &five);
    ContextStack::Pop();
    return result;
}

RValue* ksl_GlobalScript_N(const char* name, QPObjectBase* self, RValue* result)
{
    FunctionScope scope(name, self);
    scope.Line(2);
    ++seen.globalScriptsRun;
    return result;
}
RValue* ksl_GlobalScript_0(QPObjectBase* s, QPObjectBase*, RValue* r, int, RValue**) { return ksl_GlobalScript_N("ksl_GlobalScript_0", s, r); }
RValue* ksl_GlobalScript_1(QPObjectBase* s, QPObjectBase*, RValue* r, int, RValue**) { return ksl_GlobalScript_N("ksl_GlobalScript_1", s, r); }
RValue* ksl_GlobalScript_2(QPObjectBase* s, QPObjectBase*, RValue* r, int, RValue**) { return ksl_GlobalScript_N("ksl_GlobalScript_2", s, r); }
RValue* ksl_GlobalScript_3(QPObjectBase* s, QPObjectBase*, RValue* r, int, RValue**) { return ksl_GlobalScript_N("ksl_GlobalScript_3", s, r); }

// ---------------------------------------------------------------------------
// oTracer and oKeeper: every event logs itself with the instance id

static void Log(const char* what, QPObjectBase* self)
{
    if (!seen.logEvents) return;
    const CInstance* instance = static_cast<const CInstance*>(self);
    seen.log.push_back(std::string(what) + " " + std::to_string(instance ? instance->m_id : -1));
}

#define TRACER_EVENT(fn, text)                                                                  \
    RValue* fn(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)                \
    {                                                                                         \
        FunctionScope scope(#fn, self);                                                       \
        Log(text, self);                                                                      \
        return result;                                                                        \
    }
TRACER_EVENT(ksl_Object_oTracer_PreCreate_0, "precreate")
TRACER_EVENT(ksl_Object_oTracer_Create_0, "create")
TRACER_EVENT(ksl_Object_oTracer_Other_2, "game start")
TRACER_EVENT(ksl_Object_oTracer_Other_4, "room start")
TRACER_EVENT(ksl_Object_oTracer_Other_5, "room end")
TRACER_EVENT(ksl_Object_oKeeper_Create_0, "keeper create")
TRACER_EVENT(ksl_Object_oKeeper_Other_4, "keeper room start")
TRACER_EVENT(ksl_Inst_tracer_PreCreate, "instance precreation code")
TRACER_EVENT(ksl_Inst_tracer_Create, "instance creation code")
#undef TRACER_EVENT

RValue* ksl_Object_oTracer_Step_0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oTracer_Step_0", self);
    Log("step", self);
    ++seen.steps;
    if (seen.gotoRoomOnStep >= 0) {
        RoomGoto(seen.gotoRoomOnStep);
        seen.gotoRoomOnStep = -1;
    }
    if (seen.endAfterSteps > 0 && seen.steps >= seen.endAfterSteps) GameEnd();
    return result;
}

RValue* ksl_Object_oEnder_Step_0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oEnder_Step_0", self);
    if (++seen.enderSteps >= 60) GameEnd();
    return result;
}

// oMover: starts moving right at a speed from its id; wraps around the room's width.
RValue* ksl_Object_oMover_Create_0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oMover_Create_0", self);
    auto* instance = static_cast<CInstance*>(self);
    instance->SetSpeed(1.0f + static_cast<float>(instance->m_id % 7));
    instance->SetDirection(static_cast<float>(instance->m_id % 360));
    return result;
}

RValue* ksl_Object_oMover_Step_0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oMover_Step_0", self);
    auto* instance = static_cast<CInstance*>(self);
    const float w = CurrentRoom ? static_cast<float>(CurrentRoom->m_width) : 640.0f;
    const float h = CurrentRoom ? static_cast<float>(CurrentRoom->m_height) : 480.0f;
    float x = instance->m_x, y = instance->m_y;
    if (x < 0) x += w;
    if (x >= w) x -= w;
    if (y < 0) y += h;
    if (y >= h) y -= h;
    if (x != instance->m_x || y != instance->m_y) instance->SetPosition(x, y);
    return result;
}

// oMeter: after a warm-up, adds up the work of each frame (the time between two steps less the
// frame's pacing sleep); after its last frame prints the mean and ends the game.
RValue* ksl_Object_oMeter_Step_0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Object_oMeter_Step_0", self);
    ++seen.meterFrames;
    if (seen.meterFrames > kMeterWarmUp) seen.meterWork += g_FrameTiming.stepDelta - g_FrameTiming.sleep;
    if (seen.meterFrames == kMeterWarmUp + kMeterFrames) {
        printf("frame work: %.1f us over %d frames\n", static_cast<double>(seen.meterWork) / kMeterFrames, kMeterFrames);
        fflush(stdout);
        GameEnd();
    }
    return result;
}

RValue* ksl_Room_rmStart_Create(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    FunctionScope scope("ksl_Room_rmStart_Create", self);
    if (seen.logEvents) seen.log.push_back("room creation code");
    return result;
}

// ---------------------------------------------------------------------------
// The compiled-script table: every entry but the last four has an id slot of its own that
// holds its name and, before binding, 100000 + its position.

NameIdEntry ID_0 = {"ksl_GlobalScript_add_points", 100000};
NameIdEntry ID_1 = {"ksl_Script_add_points", 100001};
NameIdEntry ID_2 = {"ksl_Object_oPlayer_Create_0", 100002};
NameIdEntry ID_3 = {"ksl_Object_oPlayer_Step_0", 100003};
NameIdEntry ID_4 = {"ksl_Object_oPlayer_Other_10", 100004};
NameIdEntry ID_5 = {"ksl_Object_oBullet_Create_0", 100005};
NameIdEntry ID_6 = {"ksl_Room_rmTest_Create", 100006};

CompiledScriptEntry CompiledScriptTable[] = {
    {"ksl_GlobalScript_add_points", &ksl_GlobalScript_add_points, &ID_0},
    {"ksl_Script_add_points", &ksl_Script_add_points, &ID_1},
    {"ksl_Object_oPlayer_Create_0", &ksl_Object_oPlayer_Create_0, &ID_2},
    {"ksl_Object_oPlayer_Step_0", &ksl_Object_oPlayer_Step_0, &ID_3},
    {"ksl_Object_oPlayer_Other_10", &ksl_Object_oPlayer_Other_10, &ID_4},
    {"ksl_Object_oBullet_Create_0", &ksl_Object_oBullet_Create_0, &ID_5},
    {"ksl_Room_rmTest_Create", &ksl_Room_rmTest_Create, &ID_6},
    {"ksl_GlobalScript_0", &ksl_GlobalScript_0, nullptr},
    {"ksl_GlobalScript_1", &ksl_GlobalScript_1, nullptr},
    {"ksl_GlobalScript_2", &ksl_GlobalScript_2, nullptr},
    {"ksl_GlobalScript_3", &ksl_GlobalScript_3, nullptr},
    {"ksl_Object_oTracer_PreCreate_0", &ksl_Object_oTracer_PreCreate_0, nullptr},
    {"ksl_Object_oTracer_Create_0", &ksl_Object_oTracer_Create_0, nullptr},
    {"ksl_Object_oTracer_Step_0", &ksl_Object_oTracer_Step_0, nullptr},
    {"ksl_Object_oTracer_Other_2", &ksl_Object_oTracer_Other_2, nullptr},
    {"ksl_Object_oTracer_Other_4", &ksl_Object_oTracer_Other_4, nullptr},
    {"ksl_Object_oTracer_Other_5", &ksl_Object_oTracer_Other_5, nullptr},
    {"ksl_Object_oKeeper_Create_0", &ksl_Object_oKeeper_Create_0, nullptr},
    {"ksl_Object_oKeeper_Other_4", &ksl_Object_oKeeper_Other_4, nullptr},
    {"ksl_Inst_tracer_PreCreate", &ksl_Inst_tracer_PreCreate, nullptr},
    {"ksl_Inst_tracer_Create", &ksl_Inst_tracer_Create, nullptr},
    {"ksl_Room_rmStart_Create", &ksl_Room_rmStart_Create, nullptr},
    {"ksl_Object_oEnder_Step_0", &ksl_Object_oEnder_Step_0, nullptr},
    {"ksl_Object_oMover_Create_0", &ksl_Object_oMover_Create_0, nullptr},
    {"ksl_Object_oMover_Step_0", &ksl_Object_oMover_Step_0, nullptr},
    {"ksl_Object_oMeter_Step_0", &ksl_Object_oMeter_Step_0, nullptr},
};
const int32_t CompiledScriptCount = static_cast<int32_t>(sizeof CompiledScriptTable / sizeof CompiledScriptTable[0]);

int32_t CodeIndexOf(const char* name)
{
    for (int32_t i = 0; i < CompiledScriptCount; ++i)
        if (strcmp(CompiledScriptTable[i].name, name) == 0) return i;
    return -1;
}

void InitCompiledCodeLink(CompiledCodeLink* link)
{
    link->dataImage = nullptr;
    link->dataSize = 0;
    link->globalNameCount = 3;
    link->instanceNameCount = 3;
    link->compiledFunctionCount = CompiledScriptCount;
    link->variableNames = VariableNameTable;
    link->functionRefs = FunctionRefTable;
    link->compiledScripts = CompiledScriptTable;
    // The game's functions push their frames through the runner's inline push, so the
    // chain head they share is the runner's own variable.
    link->stackTraceChain = &g_StackTraceHead;
}

} // namespace testgame
