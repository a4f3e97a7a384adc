// Asynchronous requests: the request list, posted events and the per-frame delivery.
#include "Files/Run/Run_Async.h"

#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Variable_BuiltIn_Instance.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstring>

HTTP_REQ_CONTEXT* g_AsyncRequestHead = nullptr;
int32_t g_AsyncRequestCounter = 0;
AsyncHooks g_AsyncHooks = {nullptr, nullptr, nullptr, nullptr};

namespace {

// Both request locks for a scope, "HttpMutex" first; released in reverse order on every way out.
class RequestLocks {
public:
    RequestLocks()
    {
        GetHttpMutex().Lock();
        LockDsMutex();
    }
    ~RequestLocks()
    {
        UnlockDsMutex();
        GetHttpMutex().Unlock();
    }
    RequestLocks(const RequestLocks&) = delete;
    RequestLocks& operator=(const RequestLocks&) = delete;
};

// Queues a finished posted record; state 7 is set while "HttpMutex" is still held, so the
// delivery pass never sees the record unfinished.
void Post(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber)
{
    auto* data = new PostedEventData {mapIndex, eventNumber, bufferIndex};
    MutexLock lock(GetHttpMutex());
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, &PostedEventProcess, &PostedEventComplete, data, true);
    record->state = ASYNC_STATE_FINISHED;
}

bool IsDeliveredEvent(int32_t n) { return n >= 60 && n <= 75 && n != 65; }

// One finished record, already unlinked: its map as async_load for the event, then the map
// freed, the completion callback and the record deleted. A map that the event replaced in
// the same slot (destroyed and a new one made there) is not the record's and stays. The
// clean-up also runs when a script error leaves the event.
void Deliver(HTTP_REQ_CONTEXT* record)
{
    AsyncLoadMap = -1;
    struct Cleanup {
        HTTP_REQ_CONTEXT* record;
        uint64_t serial = 0;
        int32_t slot = -1;
        ~Cleanup()
        {
            CDS_Map* map = slot >= 0 ? GetDsMap(slot) : nullptr;
            if (map && map->m_serial == serial) FreeDsMapSlot(slot);
            AsyncLoadMap = -1;
            if (record->complete) record->complete(record);
            delete record;
        }
    } cleanup {record};
    if (!record->process) return;
    const int32_t n = record->process(record, record->userData, &AsyncLoadMap);
    cleanup.slot = AsyncLoadMap;
    if (CDS_Map* map = GetDsMap(AsyncLoadMap)) cleanup.serial = map->m_serial;
    if (n >= 60) DispatchAsyncEvent(n);
}

} // namespace

Mutex& GetHttpMutex()
{
    static Mutex* mutex = new Mutex("HttpMutex");
    return *mutex;
}

// ---------------------------------------------------------------------------
// HTTP_REQ_CONTEXT

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t capacity, AsyncProcessCallback processCallback,
                                   AsyncRecordCallback completeCallback, void* user, bool appendAtTail)
{
    RequestLocks locks;
    if (capacity > 0) {
        data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity)));
        memset(data, 0xFF, static_cast<size_t>(capacity));
    }
    dataCapacity = capacity;
    if (appendAtTail && g_AsyncRequestHead) {
        HTTP_REQ_CONTEXT* last = g_AsyncRequestHead;
        while (last->next) last = last->next;
        last->next = this;
    } else {
        next = g_AsyncRequestHead;
        g_AsyncRequestHead = this;
    }
    process = processCallback;
    complete = completeCallback;
    userData = user;
    url = urlText ? DuplicateString(urlText) : nullptr;
    id = g_AsyncRequestCounter++;
    const int32_t slot = AllocDsMapSlot();
    g_DsMapTable.entries[slot] = new CDS_Map();
    headerMap = slot;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MutexLock lock(GetHttpMutex());
    MEM_FREE(data);
    MEM_FREE(url);
    if (headerMap != -1) FreeDsMapSlot(headerMap);
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(char* text)
{
    if (!text) return;
    LockDsMutex();
    struct Unlock {
        ~Unlock() { UnlockDsMutex(); }
    } unlock;
    CDS_Map* map = GetDsMap(headerMap);
    if (!map) return;
    char* line = text;
    while (*line) {
        char* end = line + strcspn(line, "\r\n");
        const bool more = *end != 0;
        *end = 0;
        if (char* colon = strstr(line, ": ")) {
            *colon = 0;
            map->AddKeyValue(line, colon + 2, 0);
        }
        line = more ? end + 1 : end;
        while (*line == '\r' || *line == '\n') ++line;
    }
}

// ---------------------------------------------------------------------------
// Posted events

void PostAsyncEvent(int32_t mapIndex, int32_t eventNumber) { Post(mapIndex, -1, eventNumber); }

void PostAsyncEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber)
{
    Post(mapIndex, bufferIndex, eventNumber);
}

// The map goes to the delivery pass, which frees it after the event.
int32_t PostedEventProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad)
{
    auto* data = static_cast<PostedEventData*>(userData);
    *asyncLoad = data->mapIndex;
    data->mapIndex = -1;
    return data->eventNumber;
}

// A map never handed to the delivery pass is freed here; then the buffer and the user data.
void PostedEventComplete(HTTP_REQ_CONTEXT* record)
{
    auto* data = static_cast<PostedEventData*>(record->userData);
    if (!data) return;
    if (data->mapIndex >= 0) FreeDsMapSlot(data->mapIndex);
    if (data->bufferIndex >= 0 && g_AsyncHooks.freeBuffer) g_AsyncHooks.freeBuffer(data->bufferIndex);
    delete data;
    record->userData = nullptr;
}

// ---------------------------------------------------------------------------
// Delivery

void DispatchAsyncEvent(int32_t eventNumber)
{
    if (!IsDeliveredEvent(eventNumber)) return;
    if (g_AsyncHooks.broadcastSequenceEvent) g_AsyncHooks.broadcastSequenceEvent(EVENT_OTHER, eventNumber);
    const int64_t stamp = BeginInstancePass();
    ForEachInstanceWithEvent(EVENT_OTHER, eventNumber, stamp, [eventNumber](CInstance* i) {
        if (i->IsLive()) PerformEvent(i, i, i->m_objectIndex, EVENT_OTHER, eventNumber);
    });
}

// Walks from the head; each delivery restarts the walk, so records posted by the events
// (appended finished) go out in the same pass.
void ProcessAsyncRequests()
{
    if (g_AsyncHooks.runQueuedScriptCallbacks) g_AsyncHooks.runQueuedScriptCallbacks();
    if (g_AsyncHooks.pollHttpRequests) g_AsyncHooks.pollHttpRequests();
    RequestLocks locks;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* record = g_AsyncRequestHead;
    while (record) {
        HTTP_REQ_CONTEXT* next = record->next;
        if (record->active) {
            if (record->tick) record->tick(record);
            if (record->state == ASYNC_STATE_FINISHED) {
                if (previous)
                    previous->next = next;
                else
                    g_AsyncRequestHead = next;
                record->next = nullptr;
                Deliver(record);
                previous = nullptr;
                record = g_AsyncRequestHead;
                continue;
            }
        }
        previous = record;
        record = next;
    }
}

void ResetAsyncRequestList()
{
    MutexLock lock(GetHttpMutex());
    g_AsyncRequestHead = nullptr;
}
